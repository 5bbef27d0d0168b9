// topbins-node.js: the environment, folders and exit status of a command-line program. The game's assets
// and sounds are the folders beside this script unless TOPBINS_ASSETS / TOPBINS_SOUNDS name others.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  var path = require("path");
  for (var key in process.env) ENV[key] = process.env[key];
  if (!ENV["TOPBINS_ASSETS"]) ENV["TOPBINS_ASSETS"] = path.join(__dirname, "assets");
  if (!ENV["TOPBINS_SOUNDS"]) ENV["TOPBINS_SOUNDS"] = path.join(__dirname, "sounds");
});
