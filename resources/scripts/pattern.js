;(function () {
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name]
      if (value !== null && typeof value === 'object') {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__TARVIK_INTERNALS__, '__TARVIK_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  })
})()
