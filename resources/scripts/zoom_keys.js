// Zoom shortcuts: the command modifier with "-", "=" / "+" and "0", and
// Control with the mouse wheel. The level lives only in the page. The
// command modifier is Control on this host, as for the menu shortcuts,
// although the platform name the scripts are filled with stays "macos".
;(function () {
  const MIN_ZOOM_LEVEL = 0.2
  const MAX_ZOOM_LEVEL = 10
  const STEP = 0.2
  let zoomLevel = 1

  function setZoom(level) {
    zoomLevel = Math.min(Math.max(level, MIN_ZOOM_LEVEL), MAX_ZOOM_LEVEL)
    window.__TARVIK_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: zoomLevel })
  }

  window.addEventListener('keydown', (event) => {
    if (!event.ctrlKey) return
    switch (event.key) {
      case '-':
        setZoom(zoomLevel - STEP)
        break
      case '=':
      case '+':
        setZoom(zoomLevel + STEP)
        break
      case '0':
        setZoom(1)
        break
      default:
        break
    }
  })

  window.addEventListener(
    'mousewheel',
    (event) => {
      if (!event.ctrlKey) return
      event.preventDefault()
      setZoom(event.deltaY < 0 ? zoomLevel + STEP : zoomLevel - STEP)
    },
    { passive: false }
  )
})()
