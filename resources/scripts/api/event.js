// Events: page listeners registered with the native event plugin, and
// emitting to every listener or to one target.
import { invoke, transformCallback } from './core.js'

export const TarvikEvent = Object.freeze({
  WINDOW_RESIZED: 'tarvik://resize',
  WINDOW_MOVED: 'tarvik://move',
  WINDOW_CLOSE_REQUESTED: 'tarvik://close-requested',
  WINDOW_DESTROYED: 'tarvik://destroyed',
  WINDOW_FOCUS: 'tarvik://focus',
  WINDOW_BLUR: 'tarvik://blur',
  WINDOW_SCALE_FACTOR_CHANGED: 'tarvik://scale-change',
  WINDOW_THEME_CHANGED: 'tarvik://theme-changed',
  WINDOW_CREATED: 'tarvik://window-created',
  WEBVIEW_CREATED: 'tarvik://webview-created',
  DRAG_ENTER: 'tarvik://drag-enter',
  DRAG_OVER: 'tarvik://drag-over',
  DRAG_DROP: 'tarvik://drag-drop',
  DRAG_LEAVE: 'tarvik://drag-leave',
  SUSPENDED: 'tarvik://suspended',
  RESUMED: 'tarvik://resumed'
})

// A text names whatever bears that label; an object is a target as it is.
function eventTarget(target) {
  if (typeof target === 'string') {
    return { kind: 'AnyLabel', label: target }
  }
  if (target !== null && typeof target === 'object') {
    return target
  }
  return { kind: 'Any' }
}

async function unlisten(event, eventId) {
  window.__TARVIK_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
  await invoke('plugin:event|unlisten', { event, eventId })
}

// Resolves to a function that removes the listener.
export async function listen(event, handler, options) {
  const target = eventTarget(options ? options.target : undefined)
  const eventId = await invoke('plugin:event|listen', {
    event,
    target,
    handler: transformCallback(handler)
  })
  return async () => unlisten(event, eventId)
}

export async function once(event, handler, options) {
  return listen(
    event,
    (eventData) => {
      void unlisten(event, eventData.id)
      handler(eventData)
    },
    options
  )
}

export async function emit(event, payload) {
  await invoke('plugin:event|emit', { event, payload })
}

export async function emitTo(target, event, payload) {
  await invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload })
}
