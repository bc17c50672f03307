// window.print asks the native side to print the page.
window.print = function () {
  return window.__TARVIK_INTERNALS__.invoke('plugin:webview|print')
}
