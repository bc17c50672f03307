// Testing aids. Each tries to replace members of window.__TARVIK_INTERNALS__;
// members that the bridge defined read-only and non-configurable (invoke,
// the callback registry, metadata) stay as they are, so in a page of this
// host they change nothing. They never throw.

const replaced = new Set()

function replace(name, value) {
  const internals = window.__TARVIK_INTERNALS__
  if (Reflect.defineProperty(internals, name, { value, writable: true, configurable: true })) {
    replaced.add(name)
    return true
  }
  return false
}

export function mockIPC(cb) {
  const callbacks = new Map()
  const transformCallback = (callback, once = false) => {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0]
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id)
      return callback && callback(data)
    })
    return id
  }
  replace('callbacks', callbacks)
  replace('transformCallback', transformCallback)
  replace('unregisterCallback', (id) => callbacks.delete(id))
  replace('runCallback', (id, data) => {
    const callback = callbacks.get(id)
    if (callback) callback(data)
  })
  replace('invoke', async (cmd, args, options) => cb(cmd, args, options))
}

export function mockWindows(current, ...additionalWindows) {
  void additionalWindows
  replace('metadata', {
    currentWindow: { label: current },
    currentWebview: { windowLabel: current, label: current }
  })
}

export function mockConvertFileSrc(osName) {
  replace('convertFileSrc', (filePath, protocol = 'asset') => {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `http://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  })
}

export function clearMocks() {
  const internals = window.__TARVIK_INTERNALS__
  for (const name of replaced) Reflect.deleteProperty(internals, name)
  replaced.clear()
}
