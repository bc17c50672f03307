// The page half of the bridge: the callback registry and invoke.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__TARVIK_INTERNALS__

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  define('convertFileSrc', function (filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  })

  const callbacks = new Map()

  function uid() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const identifier = uid()
    callbacks.set(identifier, (data) => {
      if (once) {
        unregisterCallback(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[TARVIK] Couldn't find callback id ${id}. The page may have been reloaded while the native side was still running an asynchronous operation.`
      )
    }
  }

  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)

  // Sends made before `ipc` exists wait here, in order, until a 50 ms poll
  // finds it.
  const sendQueue = []
  let pollTimer = null

  function flushQueue() {
    if (!internals.ipc) return
    clearInterval(pollTimer)
    pollTimer = null
    for (const message of sendQueue.splice(0)) {
      internals.ipc(message)
    }
  }

  function send(message) {
    if (internals.ipc && sendQueue.length === 0) {
      internals.ipc(message)
      return
    }
    sendQueue.push(message)
    if (pollTimer === null) {
      pollTimer = setInterval(flushQueue, 50)
    }
  }

  define('invoke', function (cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback((result) => {
        resolve(result)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)

      send({ cmd, callback, error, payload, options })
    })
  })
})()
