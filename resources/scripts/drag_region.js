// Drag regions: elements marked with "data-tarvik-drag-region" move the
// window on a primary press and toggle its maximized state on a double
// click released where it was pressed. The calls are not awaited.
const osName = __TEMPLATE_os_name__
const ATTRIBUTE = 'data-tarvik-drag-region'
const CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']
const CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']

function isClickable(element) {
  if (CLICKABLE_TAGS.includes(element.tagName)) return true
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') return true
  const tabindex = element.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') return true
  return CLICKABLE_ROLES.includes(element.getAttribute('role'))
}

// Walks the composed path from the target outwards: the nearest decision
// wins; a clickable element without the attribute blocks.
function inDragRegion(event) {
  const path = event.composedPath()
  for (const entry of path) {
    if (!(entry instanceof HTMLElement)) continue
    const value = entry.getAttribute(ATTRIBUTE)
    if (value === null) {
      if (isClickable(entry)) return false
      continue
    }
    if (value === 'false') return false
    if (value === 'deep') return true
    if (value === '' || value === 'true') return entry === path[0]
  }
  return false
}

let x = 0
let y = 0

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
  if (!inDragRegion(event)) return
  if (event.detail === 2 && osName === 'macos') {
    x = event.clientX
    y = event.clientY
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  window.__TARVIK_INTERNALS__.invoke('plugin:window|' + command)
})

if (osName === 'macos') {
  document.addEventListener('mouseup', (event) => {
    if (
      event.button === 0 &&
      event.detail === 2 &&
      event.clientX === x &&
      event.clientY === y &&
      inDragRegion(event)
    ) {
      window.__TARVIK_INTERNALS__.invoke('plugin:window|internal_toggle_maximize')
    }
  })
}
