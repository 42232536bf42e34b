// The shell's global object, window.__QUIRELLE__, with the members app, core,
// dpi, event, image, menu, mocks, path, tray, webview, webviewWindow and
// window. Plugin scripts add theirs after this one. Every call goes through
// the call bridge, and the capability decides: a member whose commands are
// not allowed exists, and its calls are refused with the shell's message.
;(() => {
  const internals = window.__QUIRELLE_INTERNALS__
  if (!internals || window.__QUIRELLE__) return

  const invoke = (cmd, args, options) => internals.invoke(cmd, args, options)
  const command = plugin => (name, args = {}) => invoke(`plugin:${plugin}|${name}`, args)

  // dpi: sizes and positions in logical or physical pixels.
  class LogicalSize {
    constructor (width, height) { this.type = 'Logical'; this.width = width; this.height = height }
    toPhysical (scale) { return new PhysicalSize(Math.round(this.width * scale), Math.round(this.height * scale)) }
  }
  class PhysicalSize {
    constructor (width, height) { this.type = 'Physical'; this.width = width; this.height = height }
    toLogical (scale) { return new LogicalSize(this.width / scale, this.height / scale) }
  }
  class LogicalPosition {
    constructor (x, y) { this.type = 'Logical'; this.x = x; this.y = y }
    toPhysical (scale) { return new PhysicalPosition(Math.round(this.x * scale), Math.round(this.y * scale)) }
  }
  class PhysicalPosition {
    constructor (x, y) { this.type = 'Physical'; this.x = x; this.y = y }
    toLogical (scale) { return new LogicalPosition(this.x / scale, this.y / scale) }
  }
  const dpi = Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition })

  const core = Object.freeze({
    invoke,
    transformCallback: internals.transformCallback,
    /** True in the shell's page, where this object exists. */
    isShell: () => true
  })

  const ev = command('event')
  async function listen (event, handler, options = {}) {
    const handlerId = internals.transformCallback(handler)
    let eventId
    try {
      eventId = await ev('listen', { event, target: options.target || { kind: 'Any' }, handler: handlerId })
    } catch (err) {
      internals.unregisterCallback(handlerId)
      throw err
    }
    return async () => {
      internals.unregisterCallback(handlerId)
      await ev('unlisten', { event, eventId })
    }
  }
  async function once (event, handler, options) {
    const unlisten = await listen(event, message => {
      unlisten().catch(() => {})
      handler(message)
    }, options)
    return unlisten
  }
  const event = Object.freeze({
    listen,
    once,
    emit: (event, payload) => ev('emit', { event, payload }),
    emitTo: (target, event, payload) => ev('emit_to', { target, event, payload })
  })

  const appCmd = command('app')
  const app = Object.freeze({
    getName: () => appCmd('name'),
    getVersion: () => appCmd('version'),
    getIdentifier: () => appCmd('identifier'),
    getToolkitVersion: () => appCmd('toolkit_version'),
    getBundleType: () => appCmd('bundle_type'),
    supportsMultipleWindows: () => appCmd('supports_multiple_windows'),
    show: () => appCmd('app_show'),
    hide: () => appCmd('app_hide'),
    setTheme: theme => appCmd('set_app_theme', { theme }),
    defaultWindowIcon: () => appCmd('default_window_icon'),
    async onBackButtonPress (handler) {
      const handlerId = internals.transformCallback(handler)
      const id = await appCmd('register_listener', { event: 'back-button', handler: handlerId })
      return async () => {
        internals.unregisterCallback(handlerId)
        await appCmd('remove_listener', { event: 'back-button', id })
      }
    }
  })

  // window: the one window "main". Queries answer physical pixels.
  const win = command('window')
  const size = s => new PhysicalSize(s.width, s.height)
  const position = p => new PhysicalPosition(p.x, p.y)
  const monitor = m => m && {
    name: m.name,
    scaleFactor: m.scaleFactor,
    size: size(m.size),
    position: position(m.position),
    workArea: { size: size(m.workArea.size), position: position(m.workArea.position) }
  }
  function makeWindow (label) {
    const q = (name, args = {}) => win(name, { label, ...args })
    const self = { label }
    for (const name of ['title', 'scaleFactor', 'isMaximized', 'isMinimized', 'isFullscreen', 'isFocused',
      'isVisible', 'isDecorated', 'isResizable', 'isAlwaysOnTop', 'isClosable', 'isMaximizable',
      'isMinimizable', 'isEnabled', 'theme']) {
      self[name] = () => q(name.replace(/[A-Z]/g, c => '_' + c.toLowerCase()))
    }
    self.innerSize = async () => size(await q('inner_size'))
    self.outerSize = async () => size(await q('outer_size'))
    self.innerPosition = async () => position(await q('inner_position'))
    self.outerPosition = async () => position(await q('outer_position'))
    self.toggleMaximize = () => q('internal_toggle_maximize')
    // Window changes: the capability refuses all of them.
    for (const name of ['setTitle', 'setSize', 'setMinSize', 'setPosition', 'setFullscreen', 'setFocus',
      'setResizable', 'setDecorations', 'setAlwaysOnTop', 'setIcon', 'center', 'close', 'destroy', 'hide',
      'show', 'minimize', 'maximize', 'unmaximize', 'startDragging']) {
      self[name] = value => q(name.replace(/[A-Z]/g, c => '_' + c.toLowerCase()), { value })
    }
    self.listen = (name, handler) => listen(name, handler, { target: { kind: 'Window', label } })
    self.emit = (name, payload) => event.emit(name, payload)
    return Object.freeze(self)
  }
  const currentWindow = makeWindow('main')
  const window_ = Object.freeze({
    getCurrentWindow: () => currentWindow,
    getAllWindows: async () => (await win('get_all_windows')).map(makeWindow),
    currentMonitor: async () => monitor(await win('current_monitor')),
    primaryMonitor: async () => monitor(await win('primary_monitor')),
    availableMonitors: async () => (await win('available_monitors')).map(monitor),
    monitorFromPoint: async (x, y) => monitor(await win('monitor_from_point', { x, y })),
    cursorPosition: async () => position(await win('cursor_position'))
  })

  const wv = command('webview')
  const currentWebview = Object.freeze({
    label: 'main',
    setZoom: value => wv('set_webview_zoom', { value }),
    print: () => wv('print'),
    reparent: window => wv('reparent', { window }),
    close: () => wv('webview_close')
  })
  const webview = Object.freeze({
    getCurrentWebview: () => currentWebview,
    getAllWebviews: () => wv('get_all_webviews'),
    create: (label, options) => wv('create_webview', { label, options })
  })
  const webviewWindow = Object.freeze({
    getCurrentWebviewWindow: () => Object.freeze({ ...currentWindow, ...currentWebview }),
    create: (label, options) => wv('create_webview_window', { label, options })
  })

  const menuCmd = command('menu')
  const menu = Object.freeze({
    Menu: { new: options => menuCmd('new', { kind: 'Menu', options }), default: () => menuCmd('create_default') },
    MenuItem: { new: options => menuCmd('new', { kind: 'MenuItem', options }) },
    Submenu: { new: options => menuCmd('new', { kind: 'Submenu', options }) }
  })
  const tray = Object.freeze({
    TrayIcon: { new: options => command('tray')('new', { options }), getById: id => command('tray')('get_by_id', { id }) }
  })
  const imageCmd = command('image')
  const image = Object.freeze({
    Image: {
      new: (rgba, width, height) => imageCmd('new', { rgba: Array.from(rgba || []), width, height }),
      fromPath: path => imageCmd('from_path', { path }),
      fromBytes: bytes => imageCmd('from_bytes', { bytes: Array.from(bytes || []) })
    }
  })

  // path: every answer comes from the shell, and the capability allows none.
  const pathCmd = command('path')
  const path = { resolveDirectory: (directory, path) => pathCmd('resolve_directory', { directory, path }) }
  for (const name of ['audioDir', 'cacheDir', 'configDir', 'dataDir', 'localDataDir', 'desktopDir', 'documentDir',
    'downloadDir', 'executableDir', 'fontDir', 'homeDir', 'pictureDir', 'publicDir', 'runtimeDir', 'templateDir',
    'videoDir', 'resourceDir', 'appConfigDir', 'appDataDir', 'appLocalDataDir', 'appCacheDir', 'appLogDir', 'tempDir']) {
    path[name] = () => pathCmd('resolve_directory', { directory: name.slice(0, -3) })
  }
  for (const name of ['join', 'normalize', 'resolve', 'dirname', 'extname', 'basename', 'isAbsolute']) {
    path[name] = (...paths) => pathCmd(name.replace(/[A-Z]/g, c => '_' + c.toLowerCase()), { paths })
  }

  // Mocks let a page's own tests stand in for the shell; inside the shell the
  // bridge is the shell, and it cannot be replaced.
  const noMocks = () => { throw new Error('Mocks are for testing the page outside the shell; the shell cannot be mocked') }
  const mocks = Object.freeze({ mockIPC: noMocks, mockWindows: noMocks, mockConvertFileSrc: noMocks, clearMocks: noMocks })

  Object.defineProperty(window, '__QUIRELLE__', {
    value: {
      app, core, dpi, event, image, menu, mocks, path: Object.freeze(path), tray, webview, webviewWindow, window: window_
    },
    enumerable: false,
    configurable: false,
    writable: false
  })
})()
