;(function () {
  const pattern = window.__TARVIK_INTERNALS__.__TARVIK_PATTERN__.pattern
  // Used by the isolation pattern only; this host runs "brownfield".
  const isolationOrigin = __TEMPLATE_isolation_origin__
  void isolationOrigin

  Object.defineProperty(window.__TARVIK_INTERNALS__, 'ipc', {
    value: Object.freeze((message) => {
      switch (pattern) {
        case 'brownfield':
          window.__TARVIK_INTERNALS__.postMessage(message)
          break
        default:
          break
      }
    })
  })
})()
