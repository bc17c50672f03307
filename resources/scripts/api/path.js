// Paths: the user's and the application's folders, and path arithmetic done
// natively. The separator and delimiter come from the path constants script.
import { invoke } from './core.js'

export const BaseDirectory = Object.freeze({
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

const dir = (directory) => async () => invoke('plugin:path|resolve_directory', { directory })

export const appCacheDir = dir(BaseDirectory.AppCache)
export const appConfigDir = dir(BaseDirectory.AppConfig)
export const appDataDir = dir(BaseDirectory.AppData)
export const appLocalDataDir = dir(BaseDirectory.AppLocalData)
export const appLogDir = dir(BaseDirectory.AppLog)
export const audioDir = dir(BaseDirectory.Audio)
export const cacheDir = dir(BaseDirectory.Cache)
export const configDir = dir(BaseDirectory.Config)
export const dataDir = dir(BaseDirectory.Data)
export const desktopDir = dir(BaseDirectory.Desktop)
export const documentDir = dir(BaseDirectory.Document)
export const downloadDir = dir(BaseDirectory.Download)
export const executableDir = dir(BaseDirectory.Executable)
export const fontDir = dir(BaseDirectory.Font)
export const homeDir = dir(BaseDirectory.Home)
export const localDataDir = dir(BaseDirectory.LocalData)
export const pictureDir = dir(BaseDirectory.Picture)
export const publicDir = dir(BaseDirectory.Public)
export const resourceDir = dir(BaseDirectory.Resource)
export const runtimeDir = dir(BaseDirectory.Runtime)
export const templateDir = dir(BaseDirectory.Template)
export const tempDir = dir(BaseDirectory.Temp)
export const videoDir = dir(BaseDirectory.Video)

export async function resolveResource(resourcePath) {
  return invoke('plugin:path|resolve_directory', {
    directory: BaseDirectory.Resource,
    path: resourcePath
  })
}

export function sep() {
  return window.__TARVIK_INTERNALS__.plugins.path.sep
}

export function delimiter() {
  return window.__TARVIK_INTERNALS__.plugins.path.delimiter
}

export const resolve = async (...paths) => invoke('plugin:path|resolve', { paths })
export const join = async (...paths) => invoke('plugin:path|join', { paths })
export const normalize = async (path) => invoke('plugin:path|normalize', { path })
export const dirname = async (path) => invoke('plugin:path|dirname', { path })
export const extname = async (path) => invoke('plugin:path|extname', { path })
export const basename = async (path, ext) => invoke('plugin:path|basename', { path, ext })
export const isAbsolute = async (path) => invoke('plugin:path|is_absolute', { path })
