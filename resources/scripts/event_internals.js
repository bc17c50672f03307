// Page half of the event plugin: removing a listener's callback before the
// native side forgets the listener.
Object.defineProperty(window, '__TARVIK_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener: __RAW_unregister_listener_function__
  })
})
