// The global page API object: thin wrappers over
// window.__TARVIK_INTERNALS__.invoke, grouped in frozen namespaces.
var __TARVIK_IIFE__ = (function () {
  'use strict'

  // ---- core ------------------------------------------------------------------

  const SERIALIZE_TO_IPC_FN = '__TARVIK_TO_IPC_KEY__'

  function transformCallback(callback, once = false) {
    return window.__TARVIK_INTERNALS__.transformCallback(callback, once)
  }

  async function invoke(cmd, args = {}, options) {
    return window.__TARVIK_INTERNALS__.invoke(cmd, args, options)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return window.__TARVIK_INTERNALS__.convertFileSrc(filePath, protocol)
  }

  function isTarvik() {
    return !!(globalThis || window).isTarvik
  }

  // Receives the messages of one native stream in index order, whatever
  // order they arrive in, and forgets its callback after the end mark.
  class Channel {
    #onmessage = () => {}
    #nextMessageIndex = 0
    #pendingMessages = new Map()
    #messageEndIndex = undefined

    constructor(onmessage) {
      this.id = transformCallback((rawMessage) => {
        const index = rawMessage.index
        if ('end' in rawMessage) {
          if (index === this.#nextMessageIndex) {
            this.cleanupCallback()
          } else {
            this.#messageEndIndex = index
          }
          return
        }
        if (index === this.#nextMessageIndex) {
          this.#onmessage(rawMessage.message)
          this.#nextMessageIndex += 1
          while (this.#pendingMessages.has(this.#nextMessageIndex)) {
            const message = this.#pendingMessages.get(this.#nextMessageIndex)
            this.#pendingMessages.delete(this.#nextMessageIndex)
            this.#onmessage(message)
            this.#nextMessageIndex += 1
          }
          if (this.#nextMessageIndex === this.#messageEndIndex) {
            this.cleanupCallback()
          }
        } else {
          this.#pendingMessages.set(index, rawMessage.message)
        }
      })
      if (typeof onmessage === 'function') {
        this.#onmessage = onmessage
      }
    }

    cleanupCallback() {
      window.__TARVIK_INTERNALS__.unregisterCallback(this.id)
    }

    set onmessage(handler) {
      this.#onmessage = handler
    }

    get onmessage() {
      return this.#onmessage
    }

    [SERIALIZE_TO_IPC_FN]() {
      return `__CHANNEL__:${this.id}`
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin
      this.event = event
      this.channelId = channelId
    }

    async unregister() {
      return invoke(`plugin:${this.plugin}|remove_listener`, {
        event: this.event,
        channelId: this.channelId
      })
    }
  }

  async function addPluginListener(plugin, event, cb) {
    const handler = new Channel(cb)
    return invoke(`plugin:${plugin}|register_listener`, { event, handler }).then(
      () => new PluginListener(plugin, event, handler.id)
    )
  }

  async function checkPermissions(plugin) {
    return invoke(`plugin:${plugin}|check_permissions`)
  }

  async function requestPermissions(plugin) {
    return invoke(`plugin:${plugin}|request_permissions`)
  }

  class Resource {
    #rid

    get rid() {
      return this.#rid
    }

    constructor(rid) {
      this.#rid = rid
    }

    async close() {
      return invoke('plugin:resources|close', { rid: this.rid })
    }
  }

  const core = Object.freeze({
    invoke,
    transformCallback,
    convertFileSrc,
    isTarvik,
    Channel,
    PluginListener,
    Resource,
    addPluginListener,
    checkPermissions,
    requestPermissions,
    SERIALIZE_TO_IPC_FN
  })

  // ---- dpi ---------------------------------------------------------------------

  class LogicalSize {
    constructor(...args) {
      this.type = 'Logical'
      if (args.length === 1) {
        this.width = args[0].Logical ? args[0].Logical.width : args[0].width
        this.height = args[0].Logical ? args[0].Logical.height : args[0].height
      } else {
        this.width = args[0]
        this.height = args[1]
      }
    }

    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class PhysicalSize {
    constructor(...args) {
      this.type = 'Physical'
      if (args.length === 1) {
        this.width = args[0].Physical ? args[0].Physical.width : args[0].width
        this.height = args[0].Physical ? args[0].Physical.height : args[0].height
      } else {
        this.width = args[0]
        this.height = args[1]
      }
    }

    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class Size {
    constructor(size) {
      this.size = size
    }

    toLogical(scaleFactor) {
      return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor)
    }

    toPhysical(scaleFactor) {
      return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [`${this.size.type}`]: { width: this.size.width, height: this.size.height } }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class LogicalPosition {
    constructor(...args) {
      this.type = 'Logical'
      if (args.length === 1) {
        this.x = args[0].Logical ? args[0].Logical.x : args[0].x
        this.y = args[0].Logical ? args[0].Logical.y : args[0].y
      } else {
        this.x = args[0]
        this.y = args[1]
      }
    }

    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class PhysicalPosition {
    constructor(...args) {
      this.type = 'Physical'
      if (args.length === 1) {
        this.x = args[0].Physical ? args[0].Physical.x : args[0].x
        this.y = args[0].Physical ? args[0].Physical.y : args[0].y
      } else {
        this.x = args[0]
        this.y = args[1]
      }
    }

    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class Position {
    constructor(position) {
      this.position = position
    }

    toLogical(scaleFactor) {
      return this.position instanceof LogicalPosition
        ? this.position
        : this.position.toLogical(scaleFactor)
    }

    toPhysical(scaleFactor) {
      return this.position instanceof PhysicalPosition
        ? this.position
        : this.position.toPhysical(scaleFactor)
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [`${this.position.type}`]: { x: this.position.x, y: this.position.y } }
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  const dpi = Object.freeze({
    LogicalSize,
    PhysicalSize,
    Size,
    LogicalPosition,
    PhysicalPosition,
    Position
  })

  // ---- event -------------------------------------------------------------------

  const TarvikEvent = Object.freeze({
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

  function eventTarget(target) {
    if (typeof target === 'string') {
      return { kind: 'AnyLabel', label: target }
    }
    if (target !== null && typeof target === 'object') {
      return target
    }
    return { kind: 'Any' }
  }

  async function _unlisten(event, eventId) {
    window.__TARVIK_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
    await invoke('plugin:event|unlisten', { event, eventId })
  }

  async function listen(event, handler, options) {
    const target = eventTarget(options ? options.target : undefined)
    return invoke('plugin:event|listen', {
      event,
      target,
      handler: transformCallback(handler)
    }).then((eventId) => async () => _unlisten(event, eventId))
  }

  async function once(event, handler, options) {
    return listen(
      event,
      (eventData) => {
        void _unlisten(event, eventData.id)
        handler(eventData)
      },
      options
    )
  }

  async function emit(event, payload) {
    await invoke('plugin:event|emit', { event, payload })
  }

  async function emitTo(target, event, payload) {
    const eventTarget_ = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target
    await invoke('plugin:event|emit_to', { target: eventTarget_, event, payload })
  }

  const event = Object.freeze({ listen, once, emit, emitTo, TarvikEvent })

  // ---- window ------------------------------------------------------------------

  // Events that only the object that raised them sees.
  const LOCAL_EVENTS = ['tarvik://created', 'tarvik://error']

  class CloseRequestedEvent {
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

  function toSnakeCase(name) {
    return name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)
  }

  const WINDOW_GETTERS = {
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

  const WINDOW_ACTIONS = [
    'center', 'requestUserAttention', 'setResizable', 'setEnabled', 'setMaximizable',
    'setMinimizable', 'setClosable', 'setTitle', 'maximize', 'unmaximize', 'toggleMaximize',
    'minimize', 'unminimize', 'show', 'hide', 'close', 'destroy', 'setDecorations', 'setShadow',
    'setEffects', 'setAlwaysOnTop', 'setAlwaysOnBottom', 'setContentProtected', 'setSize',
    'setMinSize', 'setMaxSize', 'setSizeConstraints', 'setPosition', 'setFullscreen',
    'setSimpleFullscreen', 'setFocus', 'setFocusable', 'setIcon', 'setSkipTaskbar',
    'setCursorGrab', 'setCursorVisible', 'setCursorIcon', 'setCursorPosition',
    'setIgnoreCursorEvents', 'startDragging', 'startResizeDragging', 'setBadgeCount',
    'setBadgeLabel', 'setOverlayIcon', 'setProgressBar', 'setVisibleOnAllWorkspaces',
    'setTitleBarStyle', 'setTheme'
  ]

  const SIZE_SETTERS = ['setSize', 'setMinSize', 'setMaxSize']
  const POSITION_SETTERS = ['setPosition', 'setCursorPosition']

  class Window {
    constructor(label, options = {}) {
      this.label = label
      this.listeners = Object.create(null)
      if (!options || !options.skip) {
        invoke('plugin:window|create', { options: { ...options, label } })
          .then(async () => this.emit('tarvik://created'))
          .catch(async (e) => this.emit('tarvik://error', e))
      }
    }

    static async getByLabel(label) {
      const labels = await invoke('plugin:window|get_all_windows')
      return labels.some((l) => l === label) ? new Window(label, { skip: true }) : null
    }

    static getCurrent() {
      return getCurrentWindow()
    }

    static async getAll() {
      return getAllWindows()
    }

    _handleTarvikEvent(event, handler) {
      if (LOCAL_EVENTS.includes(event)) {
        if (!(event in this.listeners)) {
          this.listeners[event] = [handler]
        } else {
          this.listeners[event].push(handler)
        }
        return true
      }
      return false
    }

    async listen(event, handler) {
      if (this._handleTarvikEvent(event, handler)) {
        return () => {
          const listeners = this.listeners[event]
          listeners.splice(listeners.indexOf(handler), 1)
        }
      }
      return listen(event, handler, { target: { kind: 'Window', label: this.label } })
    }

    async once(event, handler) {
      if (this._handleTarvikEvent(event, handler)) {
        return () => {
          const listeners = this.listeners[event]
          listeners.splice(listeners.indexOf(handler), 1)
        }
      }
      return once(event, handler, { target: { kind: 'Window', label: this.label } })
    }

    async emit(event, payload) {
      if (LOCAL_EVENTS.includes(event)) {
        for (const handler of this.listeners[event] || []) {
          handler({ event, id: -1, payload })
        }
        return
      }
      return emit(event, payload)
    }

    async emitTo(target, event, payload) {
      if (LOCAL_EVENTS.includes(event)) {
        for (const handler of this.listeners[event] || []) {
          handler({ event, id: -1, payload })
        }
        return
      }
      return emitTo(target, event, payload)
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

    // The handler runs first; the window is destroyed afterwards unless the
    // handler called preventDefault.
    async onCloseRequested(handler) {
      return this.listen(TarvikEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
        const evt = new CloseRequestedEvent(event)
        await handler(evt)
        if (!evt.isPreventDefault()) {
          await this.destroy()
        }
      })
    }

    async onDragDropEvent(handler) {
      const unlistenDrag = await this.listen(TarvikEvent.DRAG_ENTER, (event) => {
        handler({
          ...event,
          payload: {
            type: 'enter',
            paths: event.payload.paths,
            position: new PhysicalPosition(event.payload.position)
          }
        })
      })
      const unlistenDragOver = await this.listen(TarvikEvent.DRAG_OVER, (event) => {
        handler({
          ...event,
          payload: { type: 'over', position: new PhysicalPosition(event.payload.position) }
        })
      })
      const unlistenDrop = await this.listen(TarvikEvent.DRAG_DROP, (event) => {
        handler({
          ...event,
          payload: {
            type: 'drop',
            paths: event.payload.paths,
            position: new PhysicalPosition(event.payload.position)
          }
        })
      })
      const unlistenCancel = await this.listen(TarvikEvent.DRAG_LEAVE, (event) => {
        handler({ ...event, payload: { type: 'leave' } })
      })
      return () => {
        unlistenDrag()
        unlistenDrop()
        unlistenDragOver()
        unlistenCancel()
      }
    }

    async onFocusChanged(handler) {
      const unlistenFocus = await this.listen(TarvikEvent.WINDOW_FOCUS, (event) => {
        handler({ ...event, payload: true })
      })
      const unlistenBlur = await this.listen(TarvikEvent.WINDOW_BLUR, (event) => {
        handler({ ...event, payload: false })
      })
      return () => {
        unlistenFocus()
        unlistenBlur()
      }
    }

    async onScaleChanged(handler) {
      return this.listen(TarvikEvent.WINDOW_SCALE_FACTOR_CHANGED, handler)
    }

    async onThemeChanged(handler) {
      return this.listen(TarvikEvent.WINDOW_THEME_CHANGED, handler)
    }
  }

  for (const [name, Wrap] of Object.entries(WINDOW_GETTERS)) {
    Window.prototype[name] = async function () {
      const result = await invoke(`plugin:window|${toSnakeCase(name)}`, { label: this.label })
      return Wrap ? new Wrap(result) : result
    }
  }

  for (const name of WINDOW_ACTIONS) {
    Window.prototype[name] = async function (value) {
      let arg = value
      if (SIZE_SETTERS.includes(name) && arg && !(arg instanceof Size)) {
        arg = new Size(arg)
      } else if (POSITION_SETTERS.includes(name) && arg && !(arg instanceof Position)) {
        arg = new Position(arg)
      }
      return invoke(`plugin:window|${toSnakeCase(name)}`, { label: this.label, value: arg })
    }
  }

  function getCurrentWindow() {
    return new Window(window.__TARVIK_INTERNALS__.metadata.currentWindow.label, { skip: true })
  }

  async function getAllWindows() {
    const labels = await invoke('plugin:window|get_all_windows')
    return labels.map((l) => new Window(l, { skip: true }))
  }

  async function currentMonitor() {
    return invoke('plugin:window|current_monitor')
  }

  async function primaryMonitor() {
    return invoke('plugin:window|primary_monitor')
  }

  async function monitorFromPoint(x, y) {
    return invoke('plugin:window|monitor_from_point', { x, y })
  }

  async function availableMonitors() {
    return invoke('plugin:window|available_monitors')
  }

  async function cursorPosition() {
    return invoke('plugin:window|cursor_position').then((v) => new PhysicalPosition(v))
  }

  const windowNamespace = Object.freeze({
    Window,
    CloseRequestedEvent,
    getCurrentWindow,
    getAllWindows,
    currentMonitor,
    primaryMonitor,
    monitorFromPoint,
    availableMonitors,
    cursorPosition,
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition
  })

  // ---- app -----------------------------------------------------------------------

  const app = Object.freeze({
    getVersion: async () => invoke('plugin:app|version'),
    getName: async () => invoke('plugin:app|name'),
    getIdentifier: async () => invoke('plugin:app|identifier'),
    getTarvikVersion: async () => invoke('plugin:app|tarvik_version'),
    getBundleType: async () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: async () => invoke('plugin:app|supports_multiple_windows'),
    show: async () => invoke('plugin:app|app_show'),
    hide: async () => invoke('plugin:app|app_hide'),
    setTheme: async (theme) => invoke('plugin:app|set_app_theme', { theme }),
    setDockVisibility: async (visible) => invoke('plugin:app|set_dock_visibility', { visible }),
    fetchDataStoreIdentifiers: async () => invoke('plugin:app|fetch_data_store_identifiers'),
    removeDataStore: async (uuid) => invoke('plugin:app|remove_data_store', { uuid })
  })

  // ---- remaining namespaces --------------------------------------------------------

  // ---- image ---------------------------------------------------------------------

  class Image extends Resource {
    constructor(rid) {
      super(rid)
    }

    static async new(rgba, width, height) {
      return invoke('plugin:image|new', { rgba: transformImage(rgba), width, height }).then(
        (rid) => new Image(rid)
      )
    }

    static async fromBytes(bytes) {
      return invoke('plugin:image|from_bytes', { bytes: transformImage(bytes) }).then(
        (rid) => new Image(rid)
      )
    }

    static async fromPath(path) {
      return invoke('plugin:image|from_path', { path }).then((rid) => new Image(rid))
    }

    async rgba() {
      return invoke('plugin:image|rgba', { rid: this.rid }).then(
        (buffer) => new Uint8Array(buffer)
      )
    }

    async size() {
      return invoke('plugin:image|size', { rid: this.rid })
    }
  }

  function transformImage(image) {
    if (image == null) {
      return null
    }
    if (typeof image === 'string') {
      return image
    }
    if (image instanceof Image) {
      return image.rid
    }
    return image
  }

  const image = Object.freeze({ Image, transformImage })

  // ---- path ----------------------------------------------------------------------

  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23
  })

  const resolveDirectory = (directory) => async () =>
    invoke('plugin:path|resolve_directory', { directory })

  const path = Object.freeze({
    BaseDirectory,
    appCacheDir: resolveDirectory(BaseDirectory.AppCache),
    appConfigDir: resolveDirectory(BaseDirectory.AppConfig),
    appDataDir: resolveDirectory(BaseDirectory.AppData),
    appLocalDataDir: resolveDirectory(BaseDirectory.AppLocalData),
    appLogDir: resolveDirectory(BaseDirectory.AppLog),
    audioDir: resolveDirectory(BaseDirectory.Audio),
    cacheDir: resolveDirectory(BaseDirectory.Cache),
    configDir: resolveDirectory(BaseDirectory.Config),
    dataDir: resolveDirectory(BaseDirectory.Data),
    desktopDir: resolveDirectory(BaseDirectory.Desktop),
    documentDir: resolveDirectory(BaseDirectory.Document),
    downloadDir: resolveDirectory(BaseDirectory.Download),
    executableDir: resolveDirectory(BaseDirectory.Executable),
    fontDir: resolveDirectory(BaseDirectory.Font),
    homeDir: resolveDirectory(BaseDirectory.Home),
    localDataDir: resolveDirectory(BaseDirectory.LocalData),
    pictureDir: resolveDirectory(BaseDirectory.Picture),
    publicDir: resolveDirectory(BaseDirectory.Public),
    resourceDir: resolveDirectory(BaseDirectory.Resource),
    runtimeDir: resolveDirectory(BaseDirectory.Runtime),
    templateDir: resolveDirectory(BaseDirectory.Template),
    tempDir: resolveDirectory(BaseDirectory.Temp),
    videoDir: resolveDirectory(BaseDirectory.Video),
    resolveResource: async (resourcePath) =>
      invoke('plugin:path|resolve_directory', {
        directory: BaseDirectory.Resource,
        path: resourcePath
      }),
    sep: () => window.__TARVIK_INTERNALS__.plugins.path.sep,
    delimiter: () => window.__TARVIK_INTERNALS__.plugins.path.delimiter,
    resolve: async (...paths) => invoke('plugin:path|resolve', { paths }),
    normalize: async (p) => invoke('plugin:path|normalize', { path: p }),
    join: async (...paths) => invoke('plugin:path|join', { paths }),
    dirname: async (p) => invoke('plugin:path|dirname', { path: p }),
    extname: async (p) => invoke('plugin:path|extname', { path: p }),
    basename: async (p, ext) => invoke('plugin:path|basename', { path: p, ext }),
    isAbsolute: async (p) => invoke('plugin:path|is_absolute', { path: p })
  })

  // ---- webview -------------------------------------------------------------------

  class Webview {
    constructor(win, label, options = {}) {
      this.window = win
      this.label = label
      this.listeners = Object.create(null)
      if (!options || !options.skip) {
        invoke('plugin:webview|create_webview', {
          windowLabel: win.label,
          options: { ...options, label }
        })
          .then(async () => this.emit('tarvik://created'))
          .catch(async (e) => this.emit('tarvik://error', e))
      }
    }

    async listen(event, handler) {
      if (Window.prototype._handleTarvikEvent.call(this, event, handler)) {
        return () => {
          const listeners = this.listeners[event]
          listeners.splice(listeners.indexOf(handler), 1)
        }
      }
      return listen(event, handler, { target: { kind: 'Webview', label: this.label } })
    }

    async once(event, handler) {
      if (Window.prototype._handleTarvikEvent.call(this, event, handler)) {
        return () => {
          const listeners = this.listeners[event]
          listeners.splice(listeners.indexOf(handler), 1)
        }
      }
      return once(event, handler, { target: { kind: 'Webview', label: this.label } })
    }

    async emit(event, payload) {
      return Window.prototype.emit.call(this, event, payload)
    }

    async emitTo(target, event, payload) {
      return Window.prototype.emitTo.call(this, target, event, payload)
    }

    async position() {
      return invoke('plugin:webview|webview_position', { label: this.label }).then(
        (p) => new PhysicalPosition(p)
      )
    }

    async size() {
      return invoke('plugin:webview|webview_size', { label: this.label }).then(
        (s) => new PhysicalSize(s)
      )
    }

    async onDragDropEvent(handler) {
      return Window.prototype.onDragDropEvent.call(this, handler)
    }
  }

  for (const name of [
    'close', 'setSize', 'setPosition', 'setFocus', 'setAutoResize', 'hide', 'show', 'setZoom',
    'reparent', 'clearAllBrowsingData', 'setBackgroundColor'
  ]) {
    const op = {
      close: 'webview_close',
      setSize: 'set_webview_size',
      setPosition: 'set_webview_position',
      setFocus: 'set_webview_focus',
      setAutoResize: 'set_webview_auto_resize',
      hide: 'webview_hide',
      show: 'webview_show',
      setZoom: 'set_webview_zoom',
      reparent: 'reparent',
      clearAllBrowsingData: 'clear_all_browsing_data',
      setBackgroundColor: 'set_webview_background_color'
    }[name]
    Webview.prototype[name] = async function (value) {
      let arg = value
      if (name === 'setSize' && arg && !(arg instanceof Size)) {
        arg = new Size(arg)
      } else if (name === 'setPosition' && arg && !(arg instanceof Position)) {
        arg = new Position(arg)
      }
      if (name === 'reparent') {
        return invoke('plugin:webview|reparent', {
          label: this.label,
          window: typeof value === 'string' ? value : value.label
        })
      }
      if (name === 'setBackgroundColor') {
        return invoke('plugin:webview|set_webview_background_color', { color: value })
      }
      return invoke(`plugin:webview|${op}`, { label: this.label, value: arg })
    }
  }

  function getCurrentWebview() {
    const metadata = window.__TARVIK_INTERNALS__.metadata
    return new Webview(getCurrentWindow(), metadata.currentWebview.label, { skip: true })
  }

  async function getAllWebviews() {
    const webviews = await invoke('plugin:webview|get_all_webviews')
    return webviews.map(
      (w) => new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true })
    )
  }

  const webview = Object.freeze({ Webview, getCurrentWebview, getAllWebviews })

  // ---- namespaces completed later ----------------------------------------------

  const menu = Object.freeze({})
  const mocks = Object.freeze({})
  const tray = Object.freeze({})
  const webviewWindow = Object.freeze({})

  return {
    app,
    core,
    dpi,
    event,
    image,
    menu,
    mocks,
    path,
    tray,
    webview,
    webviewWindow,
    window: windowNamespace
  }
})()
window.__TARVIK__ = __TARVIK_IIFE__
