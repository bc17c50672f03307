// Defines window.ipc, whose postMessage hands a text to the native "ipc"
// message handler. It runs first of all scripts, in the main frame only,
// before any page code.
//
// The handler itself is registered only in the bridge's own script world,
// where window_ipc_relay.js forwards texts to it; page code, and every
// sub-frame, cannot reach it. The two worlds share the DOM but no script
// objects, so they talk through a detached element (the port) that only
// these two scripts know: this script hands it over once, as the
// relatedTarget of an event on the document, and from then on every text is
// the detail of a "message" event dispatched on the port. Strings cross
// worlds unchanged; the port's events reach no other listener.
//
// The two scripts may run in either order, so the hand-over is a
// handshake: this script offers the port at once and again when the relay
// asks for it, and stops offering once the relay has acknowledged it on the
// port. All of it completes before the page's own scripts run.
;(function () {
  const call = Function.prototype.call
  const uncurry = (fn) => call.bind(fn)
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent)
  const addListener = uncurry(EventTarget.prototype.addEventListener)
  const removeListener = uncurry(EventTarget.prototype.removeEventListener)
  const CustomEventCtor = CustomEvent
  const FocusEventCtor = FocusEvent
  const createElement = uncurry(Document.prototype.createElement)
  const freeze = Object.freeze
  const defineProperty = Object.defineProperty

  const PORT_OFFER = '__orvel_ipc_port_offer__'
  const PORT_REQUEST = '__orvel_ipc_port_request__'
  const PORT_ACCEPTED = '__orvel_ipc_port_accepted__'

  const port = createElement(document, 'span')
  let connected = false

  function offer() {
    if (connected) return
    dispatch(document, new FocusEventCtor(PORT_OFFER, { __proto__: null, relatedTarget: port }))
  }

  function onRequest() {
    offer()
  }

  function onAccepted() {
    connected = true
    removeListener(document, PORT_REQUEST, onRequest, true)
    removeListener(port, PORT_ACCEPTED, onAccepted)
  }

  addListener(port, PORT_ACCEPTED, onAccepted)
  addListener(document, PORT_REQUEST, onRequest, true)
  offer()

  function postMessage(message) {
    if (!connected) return
    dispatch(port, new CustomEventCtor('message', { __proto__: null, detail: message }))
  }

  defineProperty(window, 'ipc', {
    __proto__: null,
    value: freeze({ postMessage }),
    writable: false,
    enumerable: false,
    configurable: false
  })
})()
