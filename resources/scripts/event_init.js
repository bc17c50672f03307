// Event delivery: the native side calls this with one event record (without
// `id`) and the ids of the listeners it is meant for, in order.
Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: (eventData, ids) => {
    const table = window['__internal_unstable_listeners_object_id__']
    const listeners = table && table[eventData.event]
    if (!listeners) {
      return
    }
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__TARVIK_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  }
})
