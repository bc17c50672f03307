// Windows: every getter, action and setter of the window plugin on a Window
// object that carries its label, the window events, and the monitors.
import { invoke } from './core.js'
import {
  LogicalSize,
  PhysicalSize,
  LogicalPosition,
  PhysicalPosition,
  sizeArg,
  positionArg
} from './dpi.js'
import { TarvikEvent } from './event.js'
import { eventMethods, defineMethods, createNative } from './local_events.js'
import { transformImage } from './image.js'

export const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 })

export const ProgressBarStatus = Object.freeze({
  None: 'none',
  Normal: 'normal',
  Indeterminate: 'indeterminate',
  Paused: 'paused',
  Error: 'error'
})

export const EffectState = Object.freeze({
  FollowsWindowActiveState: 'followsWindowActiveState',
  Active: 'active',
  Inactive: 'inactive'
})

export const Effect = Object.freeze({
  AppearanceBased: 'appearanceBased',
  Light: 'light',
  Dark: 'dark',
  MediumLight: 'mediumLight',
  UltraDark: 'ultraDark',
  Titlebar: 'titlebar',
  Selection: 'selection',
  Menu: 'menu',
  Popover: 'popover',
  Sidebar: 'sidebar',
  HeaderView: 'headerView',
  Sheet: 'sheet',
  WindowBackground: 'windowBackground',
  HudWindow: 'hudWindow',
  FullScreenUI: 'fullScreenUI',
  Tooltip: 'tooltip',
  ContentBackground: 'contentBackground',
  UnderWindowBackground: 'underWindowBackground',
  UnderPageBackground: 'underPageBackground',
  Mica: 'mica',
  Blur: 'blur',
  Acrylic: 'acrylic',
  Tabbed: 'tabbed',
  TabbedDark: 'tabbedDark',
  TabbedLight: 'tabbedLight'
})

// What a close-requested handler receives; the window is destroyed after
// the handler unless it called preventDefault.
export class CloseRequestedEvent {
  #preventDefault = false

  constructor(event) {
    this.event = event.event
    this.id = event.id
  }

  preventDefault() {
    this.#preventDefault = true
  }

  isPreventDefault() {
    return this.#preventDefault
  }
}

const snakeCase = (name) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)

// Getters: the result wrapped in a class where one is named.
const GETTERS = {
  scaleFactor: null,
  innerPosition: PhysicalPosition,
  outerPosition: PhysicalPosition,
  innerSize: PhysicalSize,
  outerSize: PhysicalSize,
  isFullscreen: null,
  isMinimized: null,
  isMaximized: null,
  isFocused: null,
  isDecorated: null,
  isResizable: null,
  isMaximizable: null,
  isMinimizable: null,
  isClosable: null,
  isVisible: null,
  title: null,
  theme: null,
  isAlwaysOnTop: null,
  activityName: null,
  sceneIdentifier: null,
  isEnabled: null
}

// Actions send only the label.
const ACTIONS = [
  'center',
  'maximize',
  'unmaximize',
  'toggleMaximize',
  'minimize',
  'unminimize',
  'show',
  'hide',
  'close',
  'destroy',
  'setFocus',
  'startDragging'
]

// Setters send the label and `value`, passed through the function given.
const same = (value) => value
const SETTERS = {
  requestUserAttention: same,
  setResizable: same,
  setEnabled: same,
  setMaximizable: same,
  setMinimizable: same,
  setClosable: same,
  setTitle: same,
  setDecorations: same,
  setShadow: same,
  setEffects: same,
  setAlwaysOnTop: same,
  setAlwaysOnBottom: same,
  setContentProtected: same,
  setSize: sizeArg,
  setMinSize: sizeArg,
  setMaxSize: sizeArg,
  setSizeConstraints: same,
  setPosition: positionArg,
  setFullscreen: same,
  setSimpleFullscreen: same,
  setFocusable: same,
  setIcon: transformImage,
  setSkipTaskbar: same,
  setCursorGrab: same,
  setCursorVisible: same,
  setCursorIcon: same,
  setCursorPosition: positionArg,
  setIgnoreCursorEvents: same,
  startResizeDragging: same,
  setBadgeCount: same,
  setBadgeLabel: same,
  setOverlayIcon: transformImage,
  setProgressBar: same,
  setVisibleOnAllWorkspaces: same,
  setTitleBarStyle: same,
  setTheme: same
}

function windowOptions(options, label) {
  const parent = options.parent
  return {
    ...options,
    parent: typeof parent === 'string' ? parent : parent && parent.label,
    label
  }
}

export class Window {
  constructor(label, options = {}) {
    this.label = label
    this.listeners = Object.create(null)
    if (!options || !options.skip) {
      createNative(this, 'plugin:window|create', { options: windowOptions(options || {}, label) })
    }
  }

  static async getByLabel(label) {
    const labels = await invoke('plugin:window|get_all_windows')
    return labels.includes(label) ? new Window(label, { skip: true }) : null
  }

  static getCurrent() {
    return getCurrentWindow()
  }

  static async getAll() {
    return getAllWindows()
  }

  async clearEffects() {
    return invoke('plugin:window|set_effects', { label: this.label, value: null })
  }

  async setBackgroundColor(color) {
    return invoke('plugin:window|set_background_color', { color })
  }

  async onResized(handler) {
    return this.listen(TarvikEvent.WINDOW_RESIZED, (e) => {
      e.payload = new PhysicalSize(e.payload)
      handler(e)
    })
  }

  async onMoved(handler) {
    return this.listen(TarvikEvent.WINDOW_MOVED, (e) => {
      e.payload = new PhysicalPosition(e.payload)
      handler(e)
    })
  }

  async onCloseRequested(handler) {
    return this.listen(TarvikEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
      const evt = new CloseRequestedEvent(event)
      await handler(evt)
      if (!evt.isPreventDefault()) {
        await this.destroy()
      }
    })
  }

  async onFocusChanged(handler) {
    return listenAll(this, [
      [TarvikEvent.WINDOW_FOCUS, (e) => handler({ ...e, payload: true })],
      [TarvikEvent.WINDOW_BLUR, (e) => handler({ ...e, payload: false })]
    ])
  }

  async onDragDropEvent(handler) {
    return onDragDropEvent(this, handler)
  }

  async onScaleChanged(handler) {
    return this.listen(TarvikEvent.WINDOW_SCALE_FACTOR_CHANGED, handler)
  }

  async onThemeChanged(handler) {
    return this.listen(TarvikEvent.WINDOW_THEME_CHANGED, handler)
  }
}

// Listens to several events at once; one function removes them all.
export async function listenAll(object, pairs) {
  const unlistens = await Promise.all(pairs.map(([event, fn]) => object.listen(event, fn)))
  return () => {
    for (const unlisten of unlistens) void unlisten()
  }
}

export async function onDragDropEvent(object, handler) {
  const position = (e) => new PhysicalPosition(e.payload.position)
  return listenAll(object, [
    [
      TarvikEvent.DRAG_ENTER,
      (e) => handler({ ...e, payload: { type: 'enter', paths: e.payload.paths, position: position(e) } })
    ],
    [TarvikEvent.DRAG_OVER, (e) => handler({ ...e, payload: { type: 'over', position: position(e) } })],
    [
      TarvikEvent.DRAG_DROP,
      (e) => handler({ ...e, payload: { type: 'drop', paths: e.payload.paths, position: position(e) } })
    ],
    [TarvikEvent.DRAG_LEAVE, (e) => handler({ ...e, payload: { type: 'leave' } })]
  ])
}

defineMethods(Window, eventMethods('Window'))
for (const [name, Wrap] of Object.entries(GETTERS)) {
  defineMethods(Window, {
    async [name]() {
      const result = await invoke(`plugin:window|${snakeCase(name)}`, { label: this.label })
      return Wrap ? new Wrap(result) : result
    }
  })
}
for (const name of ACTIONS) {
  defineMethods(Window, {
    async [name]() {
      return invoke(`plugin:window|${snakeCase(name)}`, { label: this.label })
    }
  })
}
for (const [name, convert] of Object.entries(SETTERS)) {
  defineMethods(Window, {
    async [name](value) {
      return invoke(`plugin:window|${snakeCase(name)}`, { label: this.label, value: convert(value) })
    }
  })
}

export function getCurrentWindow() {
  return new Window(window.__TARVIK_INTERNALS__.metadata.currentWindow.label, { skip: true })
}

export async function getAllWindows() {
  const labels = await invoke('plugin:window|get_all_windows')
  return labels.map((label) => new Window(label, { skip: true }))
}

function monitor(m) {
  return m
    ? {
        name: m.name,
        size: new PhysicalSize(m.size),
        position: new PhysicalPosition(m.position),
        workArea: {
          position: new PhysicalPosition(m.workArea.position),
          size: new PhysicalSize(m.workArea.size)
        },
        scaleFactor: m.scaleFactor
      }
    : null
}

export async function currentMonitor() {
  return monitor(await invoke('plugin:window|current_monitor'))
}

export async function primaryMonitor() {
  return monitor(await invoke('plugin:window|primary_monitor'))
}

export async function monitorFromPoint(x, y) {
  return monitor(await invoke('plugin:window|monitor_from_point', { x, y }))
}

export async function availableMonitors() {
  return (await invoke('plugin:window|available_monitors')).map(monitor)
}

export async function cursorPosition() {
  return new PhysicalPosition(await invoke('plugin:window|cursor_position'))
}

export { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition }
