;(function () {
  const internals = window.__TARVIK_INTERNALS__
  const pattern = internals.__TARVIK_PATTERN__.pattern
  // Used by the isolation pattern only; this host runs "brownfield".
  const isolationOrigin = __TEMPLATE_isolation_origin__
  void isolationOrigin

  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze((message) => {
      switch (pattern) {
        case 'brownfield':
          internals.postMessage(message)
          break
        default:
          break
      }
    })
  })
})()
