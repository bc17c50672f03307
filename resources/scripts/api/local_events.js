// The two events an object constructed by the page raises about its own
// creation. They reach only handlers registered on that same object and
// never the native side.
import { invoke } from './core.js'
import { listen, once, emit, emitTo } from './event.js'

const LOCAL_EVENTS = ['tarvik://created', 'tarvik://error']

function addLocal(object, event, handler) {
  const handlers = object.listeners[event] || (object.listeners[event] = [])
  handlers.push(handler)
  return async () => {
    const at = handlers.indexOf(handler)
    if (at >= 0) handlers.splice(at, 1)
  }
}

function raiseLocal(object, event, payload) {
  for (const handler of (object.listeners[event] || []).slice()) {
    handler({ event, id: -1, payload })
  }
}

// Methods shared by Window, Webview and WebviewWindow; `kind` is the event
// target kind their listeners use.
export function eventMethods(kind) {
  return {
    async listen(event, handler) {
      if (LOCAL_EVENTS.includes(event)) return addLocal(this, event, handler)
      return listen(event, handler, { target: { kind, label: this.label } })
    },
    async once(event, handler) {
      if (LOCAL_EVENTS.includes(event)) {
        const unlisten = addLocal(this, event, (e) => {
          void unlisten()
          handler(e)
        })
        return unlisten
      }
      return once(event, handler, { target: { kind, label: this.label } })
    },
    async emit(event, payload) {
      if (LOCAL_EVENTS.includes(event)) return raiseLocal(this, event, payload)
      return emit(event, payload)
    },
    async emitTo(target, event, payload) {
      if (LOCAL_EVENTS.includes(event)) return raiseLocal(this, event, payload)
      return emitTo(target, event, payload)
    }
  }
}

export function defineMethods(cls, methods) {
  for (const [name, fn] of Object.entries(methods)) {
    Object.defineProperty(cls.prototype, name, { value: fn, writable: true, configurable: true })
  }
}

// Starts the native creation of a page-constructed object and raises
// "tarvik://created" or "tarvik://error" on it when the call settles.
export function createNative(object, command, args) {
  invoke(command, args).then(
    () => raiseLocal(object, 'tarvik://created'),
    (e) => raiseLocal(object, 'tarvik://error', e)
  )
}
