// Sends bridge messages to the native side: over the "ipc" custom scheme
// while that works, and by posting a JSON text to window.ipc after the
// first failure. The invoke key lives only in this closure.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  let customProtocolIpcFailed = false
  const canUseCustomProtocol = osName !== 'android'

  function readBody(response) {
    const contentType = (response.headers.get('content-type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendOverCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Tarvik-Callback', callback)
    headers.set('Tarvik-Error', error)
    headers.set('Tarvik-Invoke-Key', invokeKey)

    fetch(window.__TARVIK_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers
    })
      .then((response) => {
        const callbackId = response.headers.get('Tarvik-Response') === 'ok' ? callback : error
        return readBody(response).then((body) => [callbackId, body])
      })
      .then(
        ([callbackId, body]) => {
          window.__TARVIK_INTERNALS__.runCallback(callbackId, body)
        },
        (e) => {
          console.warn(
            'IPC custom protocol failed, Tarvik will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        }
      )
  }

  function sendOverPostMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: {
        ...options,
        customProtocolIpcBlocked: customProtocolIpcFailed
      },
      payload,
      __TARVIK_INVOKE_KEY__: invokeKey
    })
    window.ipc.postMessage(data)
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

  Object.defineProperty(window.__TARVIK_INTERNALS__, 'postMessage', {
    value: sendIpcMessage
  })
})()
