// The page module. Runs after the core module (/studio.js), in document order.
document.documentElement.dataset.pageReady = '1'
