// The core module, served as /studio.js. Runs before the page module.
document.documentElement.dataset.coreReady = '1'
