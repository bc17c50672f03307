// Marks the page as running inside the desktop host and creates the object
// that the following scripts fill.
;(function () {
  Object.defineProperty(window, 'isTarvik', { value: true })

  if (!('__TARVIK_INTERNALS__' in window)) {
    Object.defineProperty(window, '__TARVIK_INTERNALS__', { value: { plugins: {} } })
  }
})()
