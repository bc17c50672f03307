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

  // One string: the document's address, then a line break and the text. A
  // value that is not a string arrives as the address alone, without text
  // (and gets no answer). An address holds no line break.
  function relay(event) {
    const text = event.detail
    const url = window.location.href
    handler.postMessage(typeof text === 'string' ? url + '\n' + text : url)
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
