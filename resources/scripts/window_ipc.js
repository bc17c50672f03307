// Defines window.ipc, whose postMessage hands a text to the native "ipc"
// message handler. It runs first of all scripts, in the main frame only,
// before any page code.
//
// The handler is registered only in the bridge's own script world, where
// window_ipc_relay.js forwards texts to it; page code and sub-frames cannot
// reach it. The two worlds share the DOM but no script objects, so they
// talk through an element (the port) that only these two scripts know.
// This script hands it over once: it attaches the port to the document for
// a moment and dispatches a bubbling event from it, which the relay catches
// on the document and whose target is the port. Detached again, the port is
// reachable only from the two closures; every text then travels as the
// detail of a "message" event dispatched on it. Strings cross worlds
// unchanged, and an event on a detached element reaches no listener but the
// relay's.
//
// The scripts of two worlds may run in either order, so the hand-over is a
// handshake: this script offers the port at once and again when the relay
// asks for it, and stops once the relay has acknowledged it on the port.
// All of it completes before the page's own scripts run. The DOM functions
// used later are captured now, and the event dictionaries have no
// prototype, so nothing the page replaces sees a text.
;(function () {
  const call = Function.prototype.call
  const uncurry = (fn) => call.bind(fn)
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent)
  const addListener = uncurry(EventTarget.prototype.addEventListener)
  const removeListener = uncurry(EventTarget.prototype.removeEventListener)
  const CustomEventCtor = CustomEvent
  const createElement = uncurry(Document.prototype.createElement)
  const appendChild = uncurry(Node.prototype.appendChild)
  const removeChild = uncurry(Node.prototype.removeChild)
  const documentElement = uncurry(
    Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get
  )
  const freeze = Object.freeze
  const defineProperty = Object.defineProperty

  const PORT_OFFER = '__orvel_ipc_port_offer__'
  const PORT_REQUEST = '__orvel_ipc_port_request__'
  const PORT_ACCEPTED = '__orvel_ipc_port_accepted__'

  const port = createElement(document, 'span')
  let connected = false

  function offer() {
    if (connected) return
    const parent = documentElement(document) || document
    appendChild(parent, port)
    try {
      dispatch(port, new CustomEventCtor(PORT_OFFER, { __proto__: null, bubbles: true }))
    } finally {
      removeChild(parent, port)
    }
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
