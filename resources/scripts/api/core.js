// The bridge as the page API offers it: invoke, callbacks, channels,
// plugin listeners and native resources.

export const SERIALIZE_TO_IPC_FN = '__TARVIK_TO_IPC_KEY__'

function internals() {
  return window.__TARVIK_INTERNALS__
}

export function transformCallback(callback, once = false) {
  return internals().transformCallback(callback, once)
}

export async function invoke(cmd, args = {}, options) {
  return internals().invoke(cmd, args, options)
}

export function convertFileSrc(filePath, protocol = 'asset') {
  return internals().convertFileSrc(filePath, protocol)
}

export function isTarvik() {
  return !!globalThis.isTarvik
}

// Runs one page handler; an error it throws (or a promise it rejects) is
// reported on the console and goes no further.
export function runIsolated(handler, value) {
  try {
    const result = handler(value)
    if (result && typeof result.then === 'function') {
      result.then(undefined, (e) => console.error(e))
    }
  } catch (e) {
    console.error(e)
  }
}

// Receives the messages of one native stream in index order, whatever order
// they arrive in, and forgets its callback once the end mark and every
// message before it have arrived. A handler that throws loses nothing: the
// order state moves on before each handler call.
export class Channel {
  #onmessage = () => {}
  #next = 0
  #pending = new Map()
  #end = undefined

  constructor(onmessage) {
    this.id = transformCallback((record) => this.#receive(record))
    if (typeof onmessage === 'function') {
      this.#onmessage = onmessage
    }
  }

  #receive(record) {
    const index = record.index
    if ('end' in record) {
      if (index === this.#next) {
        this.cleanupCallback()
      } else {
        this.#end = index
      }
      return
    }
    if (index !== this.#next) {
      this.#pending.set(index, record.message)
      return
    }
    this.#next += 1
    runIsolated(this.#onmessage, record.message)
    while (this.#pending.has(this.#next)) {
      const message = this.#pending.get(this.#next)
      this.#pending.delete(this.#next)
      this.#next += 1
      runIsolated(this.#onmessage, message)
    }
    if (this.#next === this.#end) {
      this.cleanupCallback()
    }
  }

  cleanupCallback() {
    internals().unregisterCallback(this.id)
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

export class PluginListener {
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

export async function addPluginListener(plugin, event, cb) {
  const handler = new Channel(cb)
  await invoke(`plugin:${plugin}|register_listener`, { event, handler })
  return new PluginListener(plugin, event, handler.id)
}

export async function checkPermissions(plugin) {
  return invoke(`plugin:${plugin}|check_permissions`)
}

export async function requestPermissions(plugin) {
  return invoke(`plugin:${plugin}|request_permissions`)
}

// A native object held for the page under a resource id.
export class Resource {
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
