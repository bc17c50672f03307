// The global page API object: twelve frozen namespaces.
import {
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
} from './core.js'
import { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } from './dpi.js'
import { listen, once, emit, emitTo, TarvikEvent } from './event.js'
import { Image, transformImage } from './image.js'
import {
  defaultWindowIcon,
  fetchDataStoreIdentifiers,
  getBundleType,
  getIdentifier,
  getName,
  getTarvikVersion,
  getVersion,
  hide,
  show,
  removeDataStore,
  setDockVisibility,
  setTheme,
  supportsMultipleWindows,
  onBackButtonPress,
  BundleType
} from './app.js'
import {
  appCacheDir,
  appConfigDir,
  appDataDir,
  appLocalDataDir,
  appLogDir,
  audioDir,
  cacheDir,
  configDir,
  dataDir,
  desktopDir,
  documentDir,
  downloadDir,
  executableDir,
  fontDir,
  homeDir,
  localDataDir,
  pictureDir,
  publicDir,
  resourceDir,
  runtimeDir,
  templateDir,
  tempDir,
  videoDir,
  basename,
  dirname,
  extname,
  isAbsolute,
  join,
  normalize,
  resolve,
  resolveResource,
  sep,
  delimiter,
  BaseDirectory
} from './path.js'
import {
  Window,
  getCurrentWindow,
  getAllWindows,
  availableMonitors,
  currentMonitor,
  primaryMonitor,
  monitorFromPoint,
  cursorPosition,
  CloseRequestedEvent,
  Effect,
  EffectState,
  ProgressBarStatus,
  UserAttentionType
} from './window.js'
import { Webview, getAllWebviews, getCurrentWebview } from './webview.js'
import { WebviewWindow, getAllWebviewWindows, getCurrentWebviewWindow } from './webview_window.js'
import {
  Menu,
  Submenu,
  MenuItem,
  CheckMenuItem,
  IconMenuItem,
  PredefinedMenuItem,
  itemFromKind,
  NativeIcon
} from './menu.js'
import { TrayIcon } from './tray.js'
import { clearMocks, mockConvertFileSrc, mockIPC, mockWindows } from './mocks.js'

const freeze = Object.freeze

export const app = freeze({
  defaultWindowIcon,
  fetchDataStoreIdentifiers,
  getBundleType,
  getIdentifier,
  getName,
  getTarvikVersion,
  getVersion,
  hide,
  show,
  removeDataStore,
  setDockVisibility,
  setTheme,
  supportsMultipleWindows,
  onBackButtonPress,
  BundleType
})

export const core = freeze({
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

export const dpi = freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position })

export const event = freeze({ listen, once, emit, emitTo, TarvikEvent })

export const image = freeze({ Image, transformImage })

export const menu = freeze({
  Menu,
  Submenu,
  MenuItem,
  CheckMenuItem,
  IconMenuItem,
  PredefinedMenuItem,
  itemFromKind,
  NativeIcon
})

export const mocks = freeze({ clearMocks, mockConvertFileSrc, mockIPC, mockWindows })

export const path = freeze({
  appCacheDir,
  appConfigDir,
  appDataDir,
  appLocalDataDir,
  appLogDir,
  audioDir,
  cacheDir,
  configDir,
  dataDir,
  desktopDir,
  documentDir,
  downloadDir,
  executableDir,
  fontDir,
  homeDir,
  localDataDir,
  pictureDir,
  publicDir,
  resourceDir,
  runtimeDir,
  templateDir,
  tempDir,
  videoDir,
  basename,
  dirname,
  extname,
  isAbsolute,
  join,
  normalize,
  resolve,
  resolveResource,
  sep,
  delimiter,
  BaseDirectory
})

export const tray = freeze({ TrayIcon })

export const webview = freeze({ Webview, getAllWebviews, getCurrentWebview })

export const webviewWindow = freeze({ WebviewWindow, getAllWebviewWindows, getCurrentWebviewWindow })

const windowNamespace = freeze({
  Window,
  getCurrentWindow,
  getAllWindows,
  availableMonitors,
  currentMonitor,
  primaryMonitor,
  monitorFromPoint,
  cursorPosition,
  CloseRequestedEvent,
  Effect,
  EffectState,
  ProgressBarStatus,
  UserAttentionType,
  LogicalSize,
  PhysicalSize,
  LogicalPosition,
  PhysicalPosition
})

export { windowNamespace as window }
