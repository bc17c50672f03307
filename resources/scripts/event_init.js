// Event delivery: the native side calls this with one event record (without
// `id`) and the ids of the listeners it is meant for, in order. A listener
// that throws is reported on the console and the others still run.
;(function () {
  const internals = window.__TARVIK_INTERNALS__

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    __proto__: null,
    value: (eventData, ids) => {
      const table = window['__internal_unstable_listeners_object_id__']
      const listeners = table && table[eventData.event]
      if (!listeners) {
        return
      }
      for (let i = 0; i < ids.length; i += 1) {
        const id = ids[i]
        const listener = listeners[id]
        if (listener) {
          eventData.id = id
          try {
            internals.runCallback(listener.handlerId, eventData)
          } catch (e) {
            // The console as the page has it now: a page that collects
            // its console output sees this too.
            try {
              console.error(e)
            } catch (_) {}
          }
        }
      }
    }
  })
})()
