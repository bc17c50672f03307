// A window together with its single web view, both under one label. The
// class defines its constructor, lookups, listen, once and
// setBackgroundColor; every other method is borrowed from Window, then from
// Webview for the names Window does not have.
import { invoke } from './core.js'
import { eventMethods, defineMethods, createNative } from './local_events.js'
import { Window } from './window.js'
import { Webview } from './webview.js'

export class WebviewWindow {
  constructor(label, options = {}) {
    this.label = label
    this.listeners = Object.create(null)
    if (!options || !options.skip) {
      const parent = options.parent
      createNative(this, 'plugin:webview|create_webview_window', {
        options: {
          ...options,
          parent: typeof parent === 'string' ? parent : parent && parent.label,
          label
        }
      })
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviewWindows()).find((w) => w.label === label) || null
  }

  static getCurrent() {
    return getCurrentWebviewWindow()
  }

  static async getAll() {
    return getAllWebviewWindows()
  }

  async setBackgroundColor(color) {
    await invoke('plugin:window|set_background_color', { color })
    return invoke('plugin:webview|set_webview_background_color', { label: this.label, color })
  }
}

const { listen, once } = eventMethods('WebviewWindow')
defineMethods(WebviewWindow, { listen, once })

for (const source of [Window, Webview]) {
  for (const name of Object.getOwnPropertyNames(source.prototype)) {
    if (name === 'constructor' || Object.prototype.hasOwnProperty.call(WebviewWindow.prototype, name)) {
      continue
    }
    Object.defineProperty(
      WebviewWindow.prototype,
      name,
      Object.getOwnPropertyDescriptor(source.prototype, name)
    )
  }
}

export function getCurrentWebviewWindow() {
  const metadata = window.__TARVIK_INTERNALS__.metadata
  return new WebviewWindow(metadata.currentWebview.label, { skip: true })
}

export async function getAllWebviewWindows() {
  const webviews = await invoke('plugin:webview|get_all_webviews')
  return webviews.map((w) => new WebviewWindow(w.label, { skip: true }))
}
