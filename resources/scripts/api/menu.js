// Native menus built by the page: menus, submenus and items held under
// resource ids; an item's activation reaches its `action` over a channel.
import { invoke, Channel, Resource } from './core.js'
import { positionArg } from './dpi.js'
import { transformImage } from './image.js'

export const NativeIcon = Object.freeze(
  Object.fromEntries(
    [
      'Add', 'Advanced', 'Bluetooth', 'Bookmarks', 'Caution', 'ColorPanel', 'ColumnView',
      'Computer', 'EnterFullScreen', 'Everyone', 'ExitFullScreen', 'FlowView', 'Folder',
      'FolderBurnable', 'FolderSmart', 'FollowLinkFreestanding', 'FontPanel', 'GoLeft', 'GoRight',
      'Home', 'IChatTheater', 'IconView', 'Info', 'InvalidDataFreestanding', 'LeftFacingTriangle',
      'ListView', 'LockLocked', 'LockUnlocked', 'MenuMixedState', 'MenuOnState', 'MobileMe',
      'MultipleDocuments', 'Network', 'Path', 'PreferencesGeneral', 'QuickLook',
      'RefreshFreestanding', 'Refresh', 'Remove', 'RevealFreestanding', 'RightFacingTriangle',
      'Share', 'Slideshow', 'SmartBadge', 'StatusAvailable', 'StatusNone',
      'StatusPartiallyAvailable', 'StatusUnavailable', 'StopProgressFreestanding', 'StopProgress',
      'TrashEmpty', 'TrashFull', 'User', 'UserAccounts', 'UserGroup', 'UserGuest'
    ].map((name) => [name, name])
  )
)

// A predefined item with an About record: its icon travels as an image.
function predefined(item) {
  if (item && typeof item === 'object' && item.About) {
    return { About: { ...item.About, icon: transformImage(item.About.icon) } }
  }
  return item
}

// An item payload: an existing item as [rid, kind]; a described item with
// its action turned into a channel, its icon into an image and its items
// into payloads.
function payload(item) {
  if (item instanceof MenuItemBase) return [item.rid, item.kind]
  const out = { ...item }
  if ('action' in out) {
    out.handler = new Channel(out.action)
    delete out.action
  }
  if ('item' in out) out.item = predefined(out.item)
  if ('icon' in out) out.icon = transformImage(out.icon)
  if (Array.isArray(out.items)) out.items = out.items.map(payload)
  return out
}

const payloads = (items) => (Array.isArray(items) ? items : [items]).map(payload)

async function newMenu(kind, opts) {
  const handler = new Channel()
  let options = null
  if (opts) {
    const { action, ...rest } = opts
    if (typeof action === 'function') handler.onmessage = action
    options = payload(rest)
  }
  return invoke('plugin:menu|new', { kind, options, handler })
}

class MenuItemBase extends Resource {
  #id
  #kind

  get id() {
    return this.#id
  }

  get kind() {
    return this.#kind
  }

  constructor(rid, id, kind) {
    super(rid)
    this.#id = id
    this.#kind = kind
  }

  async text() {
    return invoke('plugin:menu|text', { rid: this.rid, kind: this.kind })
  }

  async setText(text) {
    return invoke('plugin:menu|set_text', { rid: this.rid, kind: this.kind, text })
  }
}

class EnablableItem extends MenuItemBase {
  async isEnabled() {
    return invoke('plugin:menu|is_enabled', { rid: this.rid, kind: this.kind })
  }

  async setEnabled(enabled) {
    return invoke('plugin:menu|set_enabled', { rid: this.rid, kind: this.kind, enabled })
  }
}

class AcceleratedItem extends EnablableItem {
  async setAccelerator(accelerator) {
    return invoke('plugin:menu|set_accelerator', { rid: this.rid, kind: this.kind, accelerator })
  }
}

// [rid, kind] (or [rid, id, kind]) as the matching object.
export function itemFromKind([rid, id, kind]) {
  if (kind === undefined) {
    kind = id
    id = undefined
  }
  switch (kind) {
    case 'Submenu':
      return new Submenu(rid, id)
    case 'Predefined':
      return new PredefinedMenuItem(rid, id)
    case 'Check':
      return new CheckMenuItem(rid, id)
    case 'Icon':
      return new IconMenuItem(rid, id)
    case 'Menu':
      return new Menu(rid, id)
    default:
      return new MenuItem(rid, id)
  }
}

const maybeItem = (ref) => (ref ? itemFromKind(ref) : null)

// Operations of menus and submenus on their children.
const containerMethods = {
  async append(items) {
    return invoke('plugin:menu|append', { rid: this.rid, kind: this.kind, items: payloads(items) })
  },
  async prepend(items) {
    return invoke('plugin:menu|prepend', { rid: this.rid, kind: this.kind, items: payloads(items) })
  },
  async insert(items, position) {
    return invoke('plugin:menu|insert', {
      rid: this.rid,
      kind: this.kind,
      items: payloads(items),
      position
    })
  },
  async remove(item) {
    return invoke('plugin:menu|remove', {
      rid: this.rid,
      kind: this.kind,
      item: [item.rid, item.kind]
    })
  },
  async removeAt(position) {
    return maybeItem(await invoke('plugin:menu|remove_at', { rid: this.rid, kind: this.kind, position }))
  },
  async items() {
    return (await invoke('plugin:menu|items', { rid: this.rid, kind: this.kind })).map(itemFromKind)
  },
  async get(id) {
    return maybeItem(await invoke('plugin:menu|get', { rid: this.rid, kind: this.kind, id }))
  },
  async popup(at, window) {
    return invoke('plugin:menu|popup', {
      rid: this.rid,
      kind: this.kind,
      window: window ? (typeof window === 'string' ? window : window.label) : null,
      at: positionArg(at)
    })
  }
}

function withContainerMethods(cls) {
  for (const [name, fn] of Object.entries(containerMethods)) {
    Object.defineProperty(cls.prototype, name, { value: fn, writable: true, configurable: true })
  }
}

export class Menu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Menu')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('Menu', opts)
    return new Menu(rid, id)
  }

  static async default() {
    const [rid, id] = await invoke('plugin:menu|create_default')
    return new Menu(rid, id)
  }

  async setAsAppMenu() {
    return maybeMenu(await invoke('plugin:menu|set_as_app_menu', { rid: this.rid }))
  }

  async setAsWindowMenu(window) {
    return maybeMenu(
      await invoke('plugin:menu|set_as_window_menu', {
        rid: this.rid,
        window: window ? (typeof window === 'string' ? window : window.label) : null
      })
    )
  }
}

const maybeMenu = (ref) => (ref ? new Menu(ref[0], ref[1]) : null)

export class Submenu extends EnablableItem {
  constructor(rid, id) {
    super(rid, id, 'Submenu')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('Submenu', opts)
    return new Submenu(rid, id)
  }

  async setAsWindowsMenuForNSApp() {
    return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid })
  }

  async setAsHelpMenuForNSApp() {
    return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid })
  }

  async setIcon(icon) {
    return invoke('plugin:menu|set_icon', { rid: this.rid, kind: this.kind, icon: transformImage(icon) })
  }
}

withContainerMethods(Menu)
withContainerMethods(Submenu)

export class MenuItem extends AcceleratedItem {
  constructor(rid, id) {
    super(rid, id, 'MenuItem')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('MenuItem', opts)
    return new MenuItem(rid, id)
  }
}

export class CheckMenuItem extends AcceleratedItem {
  constructor(rid, id) {
    super(rid, id, 'Check')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('Check', opts)
    return new CheckMenuItem(rid, id)
  }

  async isChecked() {
    return invoke('plugin:menu|is_checked', { rid: this.rid })
  }

  async setChecked(checked) {
    return invoke('plugin:menu|set_checked', { rid: this.rid, checked })
  }
}

export class IconMenuItem extends AcceleratedItem {
  constructor(rid, id) {
    super(rid, id, 'Icon')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('Icon', opts)
    return new IconMenuItem(rid, id)
  }

  async setIcon(icon) {
    return invoke('plugin:menu|set_icon', { rid: this.rid, kind: this.kind, icon: transformImage(icon) })
  }
}

export class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Predefined')
  }

  static async new(opts) {
    const [rid, id] = await newMenu('Predefined', opts)
    return new PredefinedMenuItem(rid, id)
  }
}
