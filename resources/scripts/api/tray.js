// Tray icons, held natively under a resource id; events reach `action`
// over a channel.
import { invoke, Channel, Resource } from './core.js'
import { transformImage } from './image.js'

export class TrayIcon extends Resource {
  constructor(rid, id) {
    super(rid)
    this.id = id
  }

  static async new(options) {
    const handler = new Channel()
    const opts = { ...options }
    if (typeof opts.action === 'function') handler.onmessage = opts.action
    delete opts.action
    if ('menu' in opts) opts.menu = opts.menu ? [opts.menu.rid, opts.menu.kind] : null
    if ('icon' in opts) opts.icon = transformImage(opts.icon)
    const [rid, id] = await invoke('plugin:tray|new', { options: opts, handler })
    return new TrayIcon(rid, id)
  }

  static async getById(id) {
    const rid = await invoke('plugin:tray|get_by_id', { id })
    return rid == null ? null : new TrayIcon(rid, id)
  }

  static async removeById(id) {
    return invoke('plugin:tray|remove_by_id', { id })
  }

  async setIcon(icon) {
    return invoke('plugin:tray|set_icon', { rid: this.rid, icon: transformImage(icon) })
  }

  async setMenu(menu) {
    return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null })
  }

  async setTooltip(tooltip) {
    return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip })
  }

  async setTitle(title) {
    return invoke('plugin:tray|set_title', { rid: this.rid, title })
  }

  async setVisible(visible) {
    return invoke('plugin:tray|set_visible', { rid: this.rid, visible })
  }

  async setTempDirPath(path) {
    return invoke('plugin:tray|set_temp_dir_path', { rid: this.rid, path })
  }

  async setIconAsTemplate(asTemplate) {
    return invoke('plugin:tray|set_icon_as_template', { rid: this.rid, asTemplate })
  }

  async setIconWithAsTemplate(icon, asTemplate) {
    return invoke('plugin:tray|set_icon_with_as_template', {
      rid: this.rid,
      icon: transformImage(icon),
      asTemplate
    })
  }

  async setShowMenuOnLeftClick(onLeft) {
    return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft })
  }
}
