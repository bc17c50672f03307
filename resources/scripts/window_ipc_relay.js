// Runs in the bridge's own script world, main frame only, at document
// start: takes the port that window_ipc.js offers and forwards every text
// dispatched on it to the "ipc" message handler, which exists only in this
// world. Each message names the address of the document that posted it.
// Page code cannot reach anything defined here.
;(function () {
  const PORT_OFFER = '__orvel_ipc_port_offer__'
  const PORT_REQUEST = '__orvel_ipc_port_request__'
  const PORT_ACCEPTED = '__orvel_ipc_port_accepted__'

  const handlers = window.webkit && window.webkit.messageHandlers
  const handler = handlers && handlers.ipc
  if (!handler) return

  let port = null

  // A value that is not a string arrives without text (and gets no answer).
  function relay(event) {
    const text = event.detail
    handler.postMessage({ url: window.location.href, text: typeof text === 'string' ? text : null })
  }

  function onOffer(event) {
    const offered = event.target
    if (port !== null || !(offered instanceof Element)) return
    port = offered
    document.removeEventListener(PORT_OFFER, onOffer, true)
    port.addEventListener('message', relay)
    port.dispatchEvent(new Event(PORT_ACCEPTED))
  }

  document.addEventListener(PORT_OFFER, onOffer, true)
  document.dispatchEvent(new Event(PORT_REQUEST))
})()
