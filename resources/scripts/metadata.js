;(function () {
  Object.defineProperty(window.__TARVIK_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: __TEMPLATE_current_window_label__ },
      currentWebview: { label: __TEMPLATE_current_webview_label__ }
    }
  })
})()
