function processIpcMessage(message) {
  if (
    isArrayBuffer(message) ||
    arrayBufferIsView(message) ||
    arrayIsArray(message)
  ) {
    return {
      __proto__: null,
      contentType: 'application/octet-stream',
      data: message
    }
  }

  // Calling the replacer for every member is most of the cost of a large
  // payload (an array of a million numbers takes five times as long with it
  // as without), so a payload that holds nothing for it to convert is
  // written without it.
  const data = holdsNothingToConvert(message)
    ? jsonStringify(message)
    : jsonStringify(message, (_key, value) => {
        // Numbers, strings and the like pass as they are; a large payload
        // is mostly these, and the checks below cost every one of them.
        if (typeof value !== 'object' || value === null) {
          return value
        }
        if (isMap(value)) {
          return objectFromEntries(mapEntries(value))
        }
        if (isUint8Array(value)) {
          return arrayFrom(value)
        }
        if (isArrayBuffer(value)) {
          return arrayFrom(new Uint8ArrayCtor(value))
        }
        if (typeof value['__TARVIK_TO_IPC_KEY__'] === 'function') {
          return value['__TARVIK_TO_IPC_KEY__']()
        }
        return value
      })

  return {
    __proto__: null,
    contentType: 'application/json',
    data
  }
}
