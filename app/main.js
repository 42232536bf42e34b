// The page module. Runs after the core module (/studio.js), in document order,
// once the whole page markup exists.
import { installTheme } from './ui/theme.js'
import { installSurfaces } from './ui/surfaces.js'
import { installTabTrap } from './ui/tab-trap.js'
import { installEscapeList } from './ui/escape-list.js'
import { installKeyboardBand } from './ui/keyboard-band.js'
import { startStudio } from './start.js'
import { installEditor } from './editor/install-editor.js'

installTheme(window)
// Surfaces present now are watched; markup added by script later calls watchSurface.
installSurfaces(window)
installTabTrap(window)
installEscapeList(window)
installKeyboardBand({ win: window })
installEditor(window)
const studio = startStudio(window)

document.documentElement.dataset.pageReady = '1'
// The start dispatch is the page script's last step.
studio.startDispatch()
