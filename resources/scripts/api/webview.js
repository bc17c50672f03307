// Web views: the web view plugin's operations on a Webview object that
// carries its label, and the lookups.
import { invoke } from './core.js'
import { PhysicalPosition, PhysicalSize, sizeArg, positionArg } from './dpi.js'
import { eventMethods, defineMethods, createNative } from './local_events.js'
import { Window, getCurrentWindow, onDragDropEvent } from './window.js'

export class Webview {
  constructor(window, label, options = {}) {
    this.window = window
    this.label = label
    this.listeners = Object.create(null)
    if (!options || !options.skip) {
      createNative(this, 'plugin:webview|create_webview', {
        windowLabel: window.label,
        options: { ...options, label }
      })
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviews()).find((w) => w.label === label) || null
  }

  static getCurrent() {
    return getCurrentWebview()
  }

  static async getAll() {
    return getAllWebviews()
  }

  async position() {
    return new PhysicalPosition(await invoke('plugin:webview|webview_position', { label: this.label }))
  }

  async size() {
    return new PhysicalSize(await invoke('plugin:webview|webview_size', { label: this.label }))
  }

  async close() {
    return invoke('plugin:webview|webview_close', { label: this.label })
  }

  async setSize(size) {
    return invoke('plugin:webview|set_webview_size', { label: this.label, value: sizeArg(size) })
  }

  async setPosition(position) {
    return invoke('plugin:webview|set_webview_position', {
      label: this.label,
      value: positionArg(position)
    })
  }

  async setFocus() {
    return invoke('plugin:webview|set_webview_focus', { label: this.label })
  }

  async setAutoResize(autoResize) {
    return invoke('plugin:webview|set_webview_auto_resize', { label: this.label, value: autoResize })
  }

  async hide() {
    return invoke('plugin:webview|webview_hide', { label: this.label })
  }

  async show() {
    return invoke('plugin:webview|webview_show', { label: this.label })
  }

  async setZoom(scaleFactor) {
    return invoke('plugin:webview|set_webview_zoom', { label: this.label, value: scaleFactor })
  }

  async reparent(window) {
    return invoke('plugin:webview|reparent', {
      label: this.label,
      window: typeof window === 'string' ? window : window.label
    })
  }

  async clearAllBrowsingData() {
    return invoke('plugin:webview|clear_all_browsing_data', { label: this.label })
  }

  async setBackgroundColor(color) {
    return invoke('plugin:webview|set_webview_background_color', { label: this.label, color })
  }

  async onDragDropEvent(handler) {
    return onDragDropEvent(this, handler)
  }
}

defineMethods(Webview, eventMethods('Webview'))

export function getCurrentWebview() {
  const label = window.__TARVIK_INTERNALS__.metadata.currentWebview.label
  return new Webview(getCurrentWindow(), label, { skip: true })
}

export async function getAllWebviews() {
  const webviews = await invoke('plugin:webview|get_all_webviews')
  return webviews.map(
    (w) => new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true })
  )
}
