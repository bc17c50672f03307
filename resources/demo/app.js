// Orvel demo: a small to-do list that lives in the program itself. It keeps
// its to-dos in the web view's local storage, takes the menu bar's commands
// as the key events the host dispatches, and shows its window through the
// page API. Every native call may be refused; the page then carries on
// without it.
'use strict';

(function () {
  const STORE_KEY = 'orvel.demo.v1';

  // The eight lists, in the order of the Go menu (Ctrl+1 ... Ctrl+8).
  const LISTS = [
    { id: 'inbox', name: 'Inbox', icon: '<path d="M3 11l2.5-6h9L17 11v4.5a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z"/><path d="M3 11h4l1 2h4l1-2h4"/>' },
    { id: 'today', name: 'Today', icon: '<circle cx="10" cy="10" r="3.5"/><path d="M10 2.5v1.8M10 15.7v1.8M2.5 10h1.8M15.7 10h1.8M4.7 4.7l1.3 1.3M14 14l1.3 1.3M4.7 15.3L6 14M14 6l1.3-1.3"/>' },
    { id: 'upcoming', name: 'Upcoming', icon: '<rect x="3" y="4.5" width="14" height="12.5" rx="2"/><path d="M3 8.5h14M7 2.5v3M13 2.5v3"/>' },
    { id: 'anytime', name: 'Anytime', icon: '<path d="M4 5h12M4 10h12M4 15h8"/>' },
    { id: 'someday', name: 'Someday', icon: '<path d="M5 3.5h10v13l-5-3.5-5 3.5z"/>' },
    { id: 'doing', name: 'Doing', icon: '<circle cx="10" cy="10" r="7"/><path d="M10 6v4l2.5 2"/>' },
    { id: 'logbook', name: 'Logbook', icon: '<path d="M5 3h9a1 1 0 0 1 1 1v13H6a1 1 0 0 1-1-1z"/><path d="M7.5 9.5l1.7 1.7 3.3-3.7"/>' },
    { id: 'trash', name: 'Trash', icon: '<path d="M4 6h12M8 6V4h4v2M5.5 6l.8 10.5h7.4L14.5 6"/>' }
  ];
  const MOVABLE = ['inbox', 'today', 'upcoming', 'anytime', 'someday', 'doing'];
  const EMPTY_TEXT = {
    inbox: 'Your inbox is clear. Press N to add a to-do.',
    today: 'Nothing planned for today.',
    upcoming: 'Nothing coming up.',
    anytime: 'Nothing to do at any time.',
    someday: 'No plans for someday yet.',
    doing: 'Nothing in progress.',
    logbook: 'Completed to-dos appear here.',
    trash: 'The trash is empty.'
  };

  const $ = (id) => document.getElementById(id);
  const api = () => window.__TARVIK__;

  // ---- State -----------------------------------------------------------------

  function load() {
    try {
      const saved = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
      if (saved && Array.isArray(saved.todos)) {
        return {
          todos: saved.todos.filter((t) => t && typeof t.text === 'string'),
          list: LISTS.some((l) => l.id === saved.list) ? saved.list : 'inbox',
          theme: ['system', 'light', 'dark'].includes(saved.theme) ? saved.theme : 'system',
          showDone: saved.showDone === true
        };
      }
    } catch (e) {
      console.warn('Orvel demo: could not read the saved to-dos', e);
    }
    const now = Date.now();
    return {
      todos: [
        { id: 'w1', text: 'Try Ctrl+K to find a to-do', list: 'inbox', done: false, created: now },
        { id: 'w2', text: 'Right-click a to-do for its menu', list: 'inbox', done: false, created: now + 1 },
        { id: 'w3', text: 'Drag the window by its title strip', list: 'inbox', done: false, created: now + 2 },
        { id: 'w4', text: 'Open Orvel', list: 'inbox', done: true, created: now + 3 }
      ],
      list: 'inbox',
      theme: 'system',
      showDone: false
    };
  }

  const state = load();

  function save() {
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify(state));
    } catch (e) {
      toast('Could not save: ' + e.message);
    }
  }

  function newId() {
    const bytes = new Uint8Array(8);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function visible(listId) {
    return state.todos.filter((t) => {
      if (listId === 'trash') return t.list === 'trash';
      if (t.list === 'trash') return false;
      if (listId === 'logbook') return t.done;
      return t.list === listId && (!t.done || state.showDone);
    });
  }

  function listName(id) {
    const list = LISTS.find((l) => l.id === id);
    return list ? list.name : id;
  }

  // ---- Rendering ---------------------------------------------------------------

  function icon(paths) {
    return '<svg viewBox="0 0 20 20" aria-hidden="true">' + paths + '</svg>';
  }

  function renderLists() {
    const nav = $('lists');
    nav.textContent = '';
    LISTS.forEach((list, index) => {
      if (list.id === 'logbook') nav.appendChild(Object.assign(document.createElement('div'), { className: 'gap' }));
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'list-button';
      button.dataset.list = list.id;
      button.setAttribute('aria-current', String(list.id === state.list));
      button.innerHTML = icon(list.icon);
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = list.name;
      const n = document.createElement('span');
      n.className = 'n';
      const open = list.id === 'logbook' || list.id === 'trash' ? 0 : visible(list.id).filter((t) => !t.done).length;
      n.textContent = open ? String(open) : '';
      const key = document.createElement('kbd');
      key.className = 'key';
      key.textContent = 'Ctrl ' + (index + 1);
      button.append(label, n, key);
      button.addEventListener('click', () => go(list.id));
      nav.appendChild(button);
    });
  }

  function renderTodos() {
    const items = visible(state.list).sort((a, b) => (a.done - b.done) || (a.created - b.created));
    const ul = $('todos');
    ul.textContent = '';
    for (const todo of items) {
      const li = document.createElement('li');
      li.className = 'todo' + (todo.done ? ' done' : '');
      li.dataset.id = todo.id;

      const check = document.createElement('button');
      check.type = 'button';
      check.className = 'check';
      check.setAttribute('aria-label', todo.done ? 'Mark as not done' : 'Mark as done');
      check.innerHTML = '<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.5 6.3l2.3 2.3 4.7-5"/></svg>';
      check.addEventListener('click', () => toggleDone(todo.id));

      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = todo.text;

      li.append(check, text);
      if ((state.list === 'logbook' || state.list === 'trash') && todo.list !== 'trash') {
        const where = document.createElement('span');
        where.className = 'where';
        where.textContent = listName(todo.list);
        li.appendChild(where);
      }
      const more = document.createElement('button');
      more.type = 'button';
      more.className = 'more';
      more.setAttribute('aria-label', 'More');
      more.innerHTML = icon('<circle cx="4.5" cy="10" r="1"/><circle cx="10" cy="10" r="1"/><circle cx="15.5" cy="10" r="1"/>');
      more.addEventListener('click', (e) => {
        const r = more.getBoundingClientRect();
        openTodoMenu(todo.id, r.left, r.bottom + 4, e);
      });
      li.appendChild(more);
      li.addEventListener('contextmenu', (e) => {
        e.preventDefault();
        openTodoMenu(todo.id, e.clientX, e.clientY, e);
      });
      ul.appendChild(li);
    }
    const open = items.filter((t) => !t.done).length;
    $('list-title').textContent = listName(state.list);
    $('list-count').textContent = state.list === 'logbook' || state.list === 'trash' ? String(items.length || '') : String(open || '');
    $('empty').hidden = items.length > 0;
    $('empty-text').textContent = EMPTY_TEXT[state.list];
    $('new-todo').hidden = state.list === 'logbook' || state.list === 'trash';
  }

  function render() {
    document.documentElement.dataset.theme = state.theme === 'system' ? '' : state.theme;
    if (state.theme === 'system') delete document.documentElement.dataset.theme;
    renderLists();
    renderTodos();
  }

  let toastTimer = 0;
  function toast(message) {
    const el = $('toast');
    el.textContent = message;
    el.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => el.classList.remove('show'), 2200);
  }

  // ---- Actions -------------------------------------------------------------------

  function go(listId) {
    state.list = listId;
    save();
    render();
  }

  function addTodo(text) {
    const clean = text.trim().slice(0, 200);
    if (!clean) return null;
    const list = MOVABLE.includes(state.list) ? state.list : 'inbox';
    const todo = { id: newId(), text: clean, list, done: false, created: Date.now() };
    state.todos.push(todo);
    save();
    render();
    return todo;
  }

  function update(id, change) {
    const todo = state.todos.find((t) => t.id === id);
    if (!todo) return;
    Object.assign(todo, change);
    save();
    render();
  }

  function toggleDone(id) {
    const todo = state.todos.find((t) => t.id === id);
    if (todo) update(id, { done: !todo.done });
  }

  function moveTo(id, list) {
    update(id, { list });
    toast('Moved to ' + listName(list));
  }

  function trash(id) {
    const todo = state.todos.find((t) => t.id === id);
    if (!todo) return;
    update(id, { list: 'trash', from: todo.list });
    toast('Moved to the Trash');
  }

  function restore(id) {
    const todo = state.todos.find((t) => t.id === id);
    if (todo) update(id, { list: MOVABLE.includes(todo.from) ? todo.from : 'inbox' });
  }

  function deleteForever(id) {
    state.todos = state.todos.filter((t) => t.id !== id);
    save();
    render();
  }

  function emptyTrash() {
    const before = state.todos.length;
    state.todos = state.todos.filter((t) => t.list !== 'trash');
    save();
    render();
    toast(before === state.todos.length ? 'The trash is already empty' : 'Trash emptied');
  }

  function focusNewTodo() {
    closeOverlays();
    if (!MOVABLE.includes(state.list)) go('inbox');
    $('new-text').focus();
  }

  // ---- Context menu: the native one through the page API, else our own ---------

  function todoMenuItems(id) {
    const todo = state.todos.find((t) => t.id === id);
    if (!todo) return [];
    if (todo.list === 'trash') {
      return [
        { id: 'restore', text: 'Put Back', action: () => restore(id) },
        { separator: true },
        { id: 'delete', text: 'Delete Forever', danger: true, action: () => deleteForever(id) }
      ];
    }
    const items = [{ id: 'done', text: todo.done ? 'Mark as Not Done' : 'Mark as Done', action: () => toggleDone(id) }, { separator: true }];
    for (const list of MOVABLE) {
      if (list !== todo.list) items.push({ id: 'move_' + list, text: 'Move to ' + listName(list), action: () => moveTo(id, list) });
    }
    items.push({ separator: true }, { id: 'trash', text: 'Move to Trash', danger: true, action: () => trash(id) });
    return items;
  }

  async function nativeMenu(items) {
    const menuApi = api() && api().menu;
    if (!menuApi || !menuApi.Menu || typeof menuApi.Menu.new !== 'function') throw new Error('no menu API');
    const menu = await menuApi.Menu.new({
      items: items.map((item) =>
        item.separator ? { item: 'Separator' } : { id: item.id, text: item.text, action: item.action })
    });
    await menu.popup();
  }

  function pageMenu(items, x, y) {
    const box = $('context-menu');
    box.textContent = '';
    for (const item of items) {
      if (item.separator) {
        box.appendChild(document.createElement('hr'));
        continue;
      }
      const b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset.item = item.id;
      b.textContent = item.text;
      if (item.danger) b.className = 'danger';
      b.addEventListener('click', () => {
        closeMenu();
        item.action();
      });
      box.appendChild(b);
    }
    box.hidden = false;
    const w = box.offsetWidth;
    const h = box.offsetHeight;
    box.style.left = Math.max(4, Math.min(x, innerWidth - w - 4)) + 'px';
    box.style.top = Math.max(4, Math.min(y, innerHeight - h - 4)) + 'px';
    const first = box.querySelector('button');
    if (first) first.focus({ preventScroll: true });
  }

  function closeMenu() {
    $('context-menu').hidden = true;
    document.querySelectorAll('.todo.menu-open').forEach((el) => el.classList.remove('menu-open'));
  }

  async function openTodoMenu(id, x, y) {
    closeMenu();
    const items = todoMenuItems(id);
    if (!items.length) return;
    const row = document.querySelector('.todo[data-id="' + CSS.escape(id) + '"]');
    if (row) row.classList.add('menu-open');
    try {
      await nativeMenu(items);
      if (row) row.classList.remove('menu-open');
      document.body.dataset.menu = 'native';
    } catch (e) {
      document.body.dataset.menu = 'page';
      pageMenu(items, x, y);
    }
  }

  // ---- Quick Find ------------------------------------------------------------------

  let findIndex = 0;
  function openFind() {
    closeOverlays();
    $('find').hidden = false;
    $('find-text').value = '';
    renderFind();
    $('find-text').focus();
  }

  function findMatches() {
    const q = $('find-text').value.trim().toLowerCase();
    return state.todos
      .filter((t) => t.list !== 'trash' && (!q || t.text.toLowerCase().includes(q)))
      .slice(0, 30);
  }

  function renderFind() {
    const ul = $('find-results');
    ul.textContent = '';
    const matches = findMatches();
    findIndex = Math.min(findIndex, Math.max(0, matches.length - 1));
    if (!matches.length) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'No to-do matches';
      ul.appendChild(li);
      return;
    }
    matches.forEach((todo, i) => {
      const li = document.createElement('li');
      li.setAttribute('aria-selected', String(i === findIndex));
      const text = document.createElement('span');
      text.textContent = (todo.done ? '✓ ' : '') + todo.text;
      const where = document.createElement('span');
      where.className = 'where';
      where.textContent = listName(todo.list);
      li.append(text, where);
      li.addEventListener('click', () => reveal(todo));
      ul.appendChild(li);
    });
  }

  function reveal(todo) {
    closeOverlays();
    if (todo.done && todo.list !== 'trash' && !state.showDone) go('logbook');
    else go(todo.list);
    const row = document.querySelector('.todo[data-id="' + CSS.escape(todo.id) + '"]');
    if (row) {
      row.scrollIntoView({ block: 'nearest' });
      row.classList.add('flash');
    }
  }

  // ---- Settings and the window through the page API -------------------------------

  const facts = { title: null, size: null, monitor: null, focused: null, scale: null };

  function openSettings() {
    closeOverlays();
    $('settings').hidden = false;
    for (const input of document.querySelectorAll('input[name="theme"]')) input.checked = input.value === state.theme;
    $('show-done').checked = state.showDone;
    renderFacts();
    $('close-settings').focus();
  }

  function renderFacts() {
    const dl = $('facts');
    dl.textContent = '';
    const rows = [
      ['Window', facts.title],
      ['Size', facts.size ? facts.size.width + ' × ' + facts.size.height + ' px' : null],
      ['Monitor', monitorText()],
      ['Focus', facts.focused === null ? null : facts.focused ? 'focused' : 'in the background'],
      ['Storage', 'this computer (web view storage)']
    ];
    for (const [name, value] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = name;
      const dd = document.createElement('dd');
      dd.textContent = value === null || value === undefined ? 'not available' : value;
      dl.append(dt, dd);
    }
  }

  function monitorText() {
    const m = facts.monitor;
    if (!m) return null;
    const name = m.name || 'Monitor';
    return m.size ? name + ' (' + m.size.width + ' × ' + m.size.height + ')' : name;
  }

  function renderWindowInfo() {
    $('win-title').textContent = facts.title || document.title;
    $('win-size').textContent = facts.size ? facts.size.width + ' × ' + facts.size.height : innerWidth + ' × ' + innerHeight;
    // The monitor only when the page API told us; nothing to guess from here.
    const monitor = monitorText();
    $('win-monitor').textContent = monitor || '';
    $('win-monitor').hidden = !monitor;
    $('win-monitor').previousElementSibling.hidden = !monitor;
    document.body.classList.toggle('focused', facts.focused !== false && document.hasFocus());
    if (!$('settings').hidden) renderFacts();
  }

  async function attempt(call) {
    try {
      return await call();
    } catch (e) {
      return undefined;  // refused or not available: keep what we know
    }
  }

  async function connectWindow() {
    const t = api();
    if (!t || !t.window || typeof t.window.getCurrentWindow !== 'function') {
      renderWindowInfo();
      return;
    }
    let current;
    try {
      current = t.window.getCurrentWindow();
    } catch (e) {
      renderWindowInfo();
      return;
    }
    const [title, size, monitor] = await Promise.all([
      attempt(() => current.title()),
      attempt(() => current.innerSize()),
      attempt(() => (typeof current.currentMonitor === 'function' ? current.currentMonitor() : t.window.currentMonitor()))
    ]);
    if (typeof title === 'string') facts.title = title;
    if (size && typeof size.width === 'number') facts.size = { width: size.width, height: size.height };
    if (monitor && typeof monitor === 'object') facts.monitor = monitor;
    renderWindowInfo();

    const listen = t.event && t.event.listen;
    if (typeof listen !== 'function') return;
    const target = { target: { kind: 'Window', label: current.label } };
    await attempt(() => listen('tarvik://resize', (e) => {
      if (e.payload && typeof e.payload.width === 'number') facts.size = { width: e.payload.width, height: e.payload.height };
      renderWindowInfo();
      attempt(() => current.currentMonitor ? current.currentMonitor() : t.window.currentMonitor()).then((m) => {
        if (m && typeof m === 'object') {
          facts.monitor = m;
          renderWindowInfo();
        }
      });
    }, target));
    await attempt(() => listen('tarvik://focus', () => { facts.focused = true; renderWindowInfo(); }, target));
    await attempt(() => listen('tarvik://blur', () => { facts.focused = false; renderWindowInfo(); }, target));
  }

  // ---- Keys: menu commands arrive as keydown events on window ------------------------

  function closeOverlays() {
    $('find').hidden = true;
    $('settings').hidden = true;
    closeMenu();
  }

  function typing(target) {
    return target instanceof HTMLElement && (target.isContentEditable || target.matches('input, textarea, select'));
  }

  function onKey(e) {
    if (e.defaultPrevented) return;
    const key = e.key;
    if (e.metaKey && !e.altKey) {
      if (key === 'k') return handled(e, openFind);
      if (key === ',') return handled(e, openSettings);
      if (key === 'f') {
        return handled(e, () => {
          state.showDone = !state.showDone;
          save();
          render();
          toast(state.showDone ? 'Showing completed to-dos' : 'Hiding completed to-dos');
        });
      }
      if (key === 'j') return handled(e, () => toast('The assistant lives in the hosted app'));
      if (key >= '1' && key <= '8') return handled(e, () => { closeOverlays(); go(LISTS[Number(key) - 1].id); });
      return;
    }
    if (key === 'Escape') {
      if (!$('find').hidden || !$('settings').hidden || !$('context-menu').hidden) return handled(e, closeOverlays);
      return;
    }
    if (!$('find').hidden) {
      if (key === 'ArrowDown' || key === 'ArrowUp') {
        const n = findMatches().length;
        if (n) findIndex = (findIndex + (key === 'ArrowDown' ? 1 : n - 1)) % n;
        return handled(e, renderFind);
      }
      if (key === 'Enter') {
        const todo = findMatches()[findIndex];
        return handled(e, () => todo && reveal(todo));
      }
      return;
    }
    // New To-Do arrives as a plain "n" (no Command key): only when nobody types.
    if (key === 'n' && !e.ctrlKey && !e.altKey && !typing(e.target)) return handled(e, focusNewTodo);
  }

  function handled(e, action) {
    e.preventDefault();
    action();
  }

  // ---- Start ---------------------------------------------------------------------------

  function start() {
    render();
    renderWindowInfo();
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', () => { if (!facts.size) renderWindowInfo(); });
    window.addEventListener('focus', () => renderWindowInfo());
    window.addEventListener('blur', () => renderWindowInfo());
    $('new-todo').addEventListener('submit', (e) => {
      e.preventDefault();
      if (addTodo($('new-text').value)) $('new-text').value = '';
    });
    $('new-text').addEventListener('keydown', (e) => {
      if (e.key === 'Escape') $('new-text').blur();
    });
    $('open-find').addEventListener('click', openFind);
    $('open-settings').addEventListener('click', openSettings);
    $('close-settings').addEventListener('click', closeOverlays);
    $('empty-trash').addEventListener('click', emptyTrash);
    $('find-text').addEventListener('input', () => { findIndex = 0; renderFind(); });
    for (const input of document.querySelectorAll('input[name="theme"]')) {
      input.addEventListener('change', () => { state.theme = input.value; save(); render(); });
    }
    $('show-done').addEventListener('change', (e) => { state.showDone = e.target.checked; save(); render(); });
    for (const scrim of document.querySelectorAll('.scrim')) {
      scrim.addEventListener('mousedown', (e) => { if (e.target === scrim) closeOverlays(); });
    }
    document.addEventListener('mousedown', (e) => {
      if (!$('context-menu').hidden && !$('context-menu').contains(e.target)) closeMenu();
    });
    document.addEventListener('contextmenu', (e) => {
      if (!e.target.closest || !e.target.closest('.todo, input')) e.preventDefault();
    });
    connectWindow();
  }

  // For tests and the curious: the demo's own state, read-only.
  Object.defineProperty(window, 'orvelDemo', {
    value: Object.freeze({
      todos: () => state.todos.map((t) => ({ ...t })),
      list: () => state.list,
      add: (text) => addTodo(String(text)),
      facts: () => ({ ...facts })
    })
  });

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
