// Images held natively under a resource id.
import { invoke, Resource } from './core.js'

function bytes(value) {
  if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
  if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength))
  return value
}

export class Image extends Resource {
  constructor(rid) {
    super(rid)
  }

  static async new(rgba, width, height) {
    const rid = await invoke('plugin:image|new', { rgba: bytes(rgba), width, height })
    return new Image(rid)
  }

  static async fromBytes(data) {
    const rid = await invoke('plugin:image|from_bytes', { bytes: bytes(data) })
    return new Image(rid)
  }

  static async fromPath(path) {
    const rid = await invoke('plugin:image|from_path', { path })
    return new Image(rid)
  }

  async rgba() {
    return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }))
  }

  async size() {
    return invoke('plugin:image|size', { rid: this.rid })
  }
}

// An image argument as the native side reads it: an Image by its rid, a
// text (a path or an icon name) as it is, null as null, bytes as an array.
export function transformImage(image) {
  if (image == null) return null
  if (typeof image === 'string') return image
  if (image instanceof Image) return image.rid
  return bytes(image)
}
