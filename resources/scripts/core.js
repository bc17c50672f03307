// The page half of the bridge: the callback registry and invoke. Every
// built-in used after start-up is captured here, before any page code runs,
// so a page that replaces one cannot break or watch its own calls.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__TARVIK_INTERNALS__
  const call = Function.prototype.call
  const uncurry = (fn) => call.bind(fn)
  const defineProperty = Object.defineProperty
  const encodeURIComponentFn = encodeURIComponent
  const MapCtor = Map
  const mapGet = uncurry(Map.prototype.get)
  const mapSet = uncurry(Map.prototype.set)
  const mapDelete = uncurry(Map.prototype.delete)
  const PromiseCtor = Promise
  const Uint32ArrayCtor = Uint32Array
  const getRandomValues = uncurry(Crypto.prototype.getRandomValues)
  // The crypto object itself is only made when the first id is drawn:
  // making it costs a page load milliseconds. Its getter is taken now.
  const cryptoDescriptor = Object.getOwnPropertyDescriptor(window, 'crypto')
  const cryptoGetter =
    cryptoDescriptor && cryptoDescriptor.get ? uncurry(cryptoDescriptor.get) : null
  let cryptoObject = null
  const setIntervalFn = setInterval
  const clearIntervalFn = clearInterval

  function define(name, value) {
    defineProperty(internals, name, { __proto__: null, value })
  }

  define('convertFileSrc', function (filePath, protocol = 'asset') {
    const path = encodeURIComponentFn(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  })

  const callbacks = new MapCtor()

  // Callback ids come from the crypto source, drawn 64 at a time: one
  // draw per call cost more than the rest of registering a callback. Every
  // id is still its own random value, used once; one already in use (two
  // equal draws) is passed over.
  const idPoolSize = 64
  const idPool = new Uint32ArrayCtor(idPoolSize)
  let idNext = idPoolSize

  function uid() {
    for (;;) {
      if (idNext === idPoolSize) {
        if (cryptoObject === null) {
          cryptoObject = cryptoGetter ? cryptoGetter(window) : window.crypto
        }
        getRandomValues(cryptoObject, idPool)
        idNext = 0
      }
      const id = idPool[idNext++]
      if (mapGet(callbacks, id) === undefined) return id
    }
  }

  function unregisterCallback(id) {
    mapDelete(callbacks, id)
  }

  function transformCallback(callback, once = false) {
    const identifier = uid()
    mapSet(callbacks, identifier, (data) => {
      if (once) {
        unregisterCallback(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function runCallback(id, data) {
    const callback = mapGet(callbacks, id)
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
  // finds it. Each entry settles on its own: a send that throws rejects its
  // own call and the flush goes on. The queue is an object without
  // prototype, so no setter on Array.prototype sees what passes through.
  const sendQueue = { __proto__: null }
  let queueHead = 0
  let queueTail = 0
  let pollTimer = null

  function flushQueue() {
    if (!internals.ipc) return
    clearIntervalFn(pollTimer)
    pollTimer = null
    while (queueHead < queueTail) {
      const entry = sendQueue[queueHead]
      delete sendQueue[queueHead]
      queueHead += 1
      try {
        internals.ipc(entry.message)
      } catch (e) {
        entry.fail(e)
      }
    }
  }

  function send(message, fail) {
    if (internals.ipc && queueHead === queueTail) {
      internals.ipc(message)
      return
    }
    sendQueue[queueTail] = { __proto__: null, message, fail }
    queueTail += 1
    if (pollTimer === null) {
      pollTimer = setIntervalFn(flushQueue, 50)
    }
  }

  define('invoke', function (cmd, payload = {}, options) {
    return new PromiseCtor(function (resolve, reject) {
      const callback = transformCallback((result) => {
        resolve(result)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)
      // A send that throws (a bad header name, a payload JSON cannot
      // write) rejects this call, and its callbacks go.
      const fail = (e) => {
        unregisterCallback(callback)
        unregisterCallback(error)
        reject(e)
      }

      try {
        send({ __proto__: null, cmd, callback, error, payload, options }, fail)
      } catch (e) {
        fail(e)
      }
    })
  })
})()
