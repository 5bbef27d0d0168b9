// The WebGL context enables only the extension the game draws with. By default the GL layer enables every
// extension the browser offers when the context is made, one getExtension call each (about 20 ms before the
// first frame in Chromium); the game uses none of them but anisotropic filtering, which the renderer asks
// for by name (GL_EXTENSIONS still lists all that are offered).
(function () {
  var create = GL.createContext;
  GL.createContext = function (canvas, attributes) {
    var handle = create(canvas, attributes);
    var context = handle && GL.contexts[handle];
    if (context && context.GLctx) context.GLctx.getExtension("EXT_texture_filter_anisotropic");
    return handle;
  };
})();
