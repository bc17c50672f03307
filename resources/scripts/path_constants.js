// The path separator and list delimiter of the platform, read by the page
// API's path namespace without a native call.
Object.defineProperty(window.__TARVIK_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ })
})
