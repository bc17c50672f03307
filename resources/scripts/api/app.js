// The application: its identity and a few application-wide switches.
import { invoke, addPluginListener } from './core.js'
import { Image } from './image.js'

export const BundleType = Object.freeze({
  Nsis: 'nsis',
  Msi: 'msi',
  Deb: 'deb',
  Rpm: 'rpm',
  AppImage: 'appimage',
  App: 'app'
})

export const getVersion = async () => invoke('plugin:app|version')
export const getName = async () => invoke('plugin:app|name')
export const getIdentifier = async () => invoke('plugin:app|identifier')
export const getTarvikVersion = async () => invoke('plugin:app|tarvik_version')
export const getBundleType = async () => invoke('plugin:app|bundle_type')
export const supportsMultipleWindows = async () => invoke('plugin:app|supports_multiple_windows')
export const show = async () => invoke('plugin:app|app_show')
export const hide = async () => invoke('plugin:app|app_hide')
export const setTheme = async (theme) => invoke('plugin:app|set_app_theme', { theme })
export const setDockVisibility = async (visible) =>
  invoke('plugin:app|set_dock_visibility', { visible })
export const fetchDataStoreIdentifiers = async () =>
  invoke('plugin:app|fetch_data_store_identifiers')
export const removeDataStore = async (uuid) => invoke('plugin:app|remove_data_store', { uuid })

export async function defaultWindowIcon() {
  const rid = await invoke('plugin:app|default_window_icon')
  return rid == null ? null : new Image(rid)
}

export async function onBackButtonPress(handler) {
  return addPluginListener('app', 'back-button', handler)
}
