// Sends bridge messages to the native side: over the "ipc" custom scheme
// while that works, and by posting a JSON text to window.ipc after the
// first failure.
//
// The invoke key lives only in this closure, and no object that holds it is
// ever handed to code the page can replace: every built-in used here is
// captured now, before any page code runs, and called only in its captured
// form; the objects that carry the key (the fetch init, its header record)
// have no prototype, so no getter on Object.prototype sees them; the key is
// put into the posted text after JSON.stringify has run, so no toJSON hook
// sees it either.
;(function () {
  const call = Function.prototype.call
  const uncurry = (fn) => call.bind(fn)
  const fetchFn = window.fetch
  const HeadersCtor = Headers
  const headersForEach = uncurry(Headers.prototype.forEach)
  const responseHeaders = uncurry(
    Object.getOwnPropertyDescriptor(Response.prototype, 'headers').get
  )
  const headersGet = uncurry(Headers.prototype.get)
  const responseJson = uncurry(Response.prototype.json)
  const responseText = uncurry(Response.prototype.text)
  const responseArrayBuffer = uncurry(Response.prototype.arrayBuffer)
  const promiseThen = uncurry(Promise.prototype.then)
  const jsonStringify = JSON.stringify
  const objectFromEntries = Object.fromEntries
  const arrayFrom = Array.from
  const arrayIsArray = Array.isArray
  const arrayBufferIsView = ArrayBuffer.isView
  const ArrayBufferCtor = ArrayBuffer
  const Uint8ArrayCtor = Uint8Array
  const MapCtor = Map
  const mapEntries = uncurry(Map.prototype.entries)
  const stringSlice = uncurry(String.prototype.slice)
  const stringIndexOf = uncurry(String.prototype.indexOf)
  const internals = window.__TARVIK_INTERNALS__
  const ipcPostMessage = window.ipc.postMessage

  const getPrototypeOf = Object.getPrototypeOf
  const objectKeys = Object.keys
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor
  const hasOwn = uncurry(Object.prototype.hasOwnProperty)
  const ObjectPrototype = Object.prototype
  const ArrayPrototype = Array.prototype

  const isArrayBuffer = (value) => value instanceof ArrayBufferCtor
  const isUint8Array = (value) => value instanceof Uint8ArrayCtor
  const isMap = (value) => value instanceof MapCtor

  // Whether JSON.stringify alone writes the same text for a payload as it
  // does with the replacer of processIpcMessage: every object in it is a
  // plain array or a plain object (nothing the replacer converts), no
  // toJSON or to-IPC method can be found on any of them, and no member of a
  // plain object is read through a getter. Anything else, a cycle or a
  // nesting deeper than 64 included, gives false and takes the replacer.
  // An array element held by a getter is read twice (here and when it is
  // written), as with any array index a page has made an accessor.
  const maxPlainDepth = 64

  function convertingKeyOn(object) {
    return hasOwn(object, 'toJSON') || hasOwn(object, '__TARVIK_TO_IPC_KEY__')
  }

  // Strings, numbers, booleans, undefined, symbols and null; functions and
  // big integers are left out because JSON.stringify asks them for toJSON.
  const isPrimitive = (value) => {
    const type = typeof value
    return value === null || (type !== 'object' && type !== 'function' && type !== 'bigint')
  }

  function plainValue(value, depth) {
    if (isPrimitive(value)) return true
    if (typeof value !== 'object') return false
    if (depth === maxPlainDepth || convertingKeyOn(value)) return false
    const proto = getPrototypeOf(value)
    if (arrayIsArray(value)) {
      if (proto !== ArrayPrototype) return false
      const length = value.length
      for (let i = 0; i < length; i++) {
        const element = value[i]
        if (!isPrimitive(element) && !plainValue(element, depth + 1)) return false
      }
      return true
    }
    if (proto !== ObjectPrototype && proto !== null) return false
    const keys = objectKeys(value)
    for (let i = 0; i < keys.length; i++) {
      const descriptor = getOwnPropertyDescriptor(value, keys[i])
      if (!descriptor || !hasOwn(descriptor, 'value')) return false
      if (!plainValue(descriptor.value, depth + 1)) return false
    }
    return true
  }

  function holdsNothingToConvert(payload) {
    return (
      !convertingKeyOn(ObjectPrototype) &&
      !convertingKeyOn(ArrayPrototype) &&
      getPrototypeOf(ArrayPrototype) === ObjectPrototype &&
      plainValue(payload, 0)
    )
  }

  const invokeKey = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const keyMember = '"__TARVIK_INVOKE_KEY__":' + jsonStringify(invokeKey)

  let customProtocolIpcFailed = false
  const canUseCustomProtocol = osName !== 'android'

  function readBody(response) {
    const header = headersGet(responseHeaders(response), 'content-type') || ''
    const comma = stringIndexOf(header, ',')
    const contentType = comma < 0 ? header : stringSlice(header, 0, comma)
    switch (contentType) {
      case 'application/json':
        return responseJson(response)
      case 'text/plain':
        return responseText(response)
      default:
        return responseArrayBuffer(response)
    }
  }

  // The request headers as a record without prototype: the call's own
  // headers (validated, and normalized to lower case, by the engine's
  // Headers), then ours, which replace any of the same name.
  function requestHeaders(options, contentType, callback, error) {
    const headers = { __proto__: null }
    if (options && options.headers) {
      headersForEach(new HeadersCtor(options.headers), (value, name) => {
        headers[name] = value
      })
    }
    headers['content-type'] = contentType
    headers['tarvik-callback'] = '' + callback
    headers['tarvik-error'] = '' + error
    headers['tarvik-invoke-key'] = invokeKey
    return headers
  }

  function failedOverCustomProtocol(message, e) {
    // The console as the page has it now; nothing secret goes there.
    try {
      console.warn(
        'IPC custom protocol failed, Tarvik will now use the postMessage interface instead',
        e
      )
    } catch (_) {}
    customProtocolIpcFailed = true
    sendIpcMessage(message)
  }

  function sendOverCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = requestHeaders(options, contentType, callback, error)

    const answered = fetchFn(internals.convertFileSrc(cmd, 'ipc'), {
      __proto__: null,
      method: 'POST',
      body: data,
      headers
    })
    // No promise is ever resolved with another promise here: that would
    // look up `then` on it where the page can reach it.
    promiseThen(
      answered,
      (response) => {
        const ok = headersGet(responseHeaders(response), 'Tarvik-Response') === 'ok'
        const callbackId = ok ? callback : error
        let body
        try {
          body = readBody(response)
        } catch (e) {
          failedOverCustomProtocol(message, e)
          return
        }
        promiseThen(
          body,
          (value) => {
            internals.runCallback(callbackId, value)
          },
          (e) => failedOverCustomProtocol(message, e)
        )
      },
      (e) => failedOverCustomProtocol(message, e)
    )
  }

  function sendOverPostMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const { data } = processIpcMessage({
      __proto__: null,
      cmd,
      callback,
      error,
      options: {
        ...options,
        customProtocolIpcBlocked: customProtocolIpcFailed
      },
      payload
    })
    // data is "{...}" with at least the members above.
    ipcPostMessage('{' + keyMember + ',' + stringSlice(data, 1))
  }

  function sendIpcMessage(message) {
    if (
      !customProtocolIpcFailed &&
      (canUseCustomProtocol || message.cmd === fetchChannelDataCommand)
    ) {
      sendOverCustomProtocol(message)
    } else {
      sendOverPostMessage(message)
    }
  }

  Object.defineProperty(internals, 'postMessage', {
    value: sendIpcMessage
  })
})()
