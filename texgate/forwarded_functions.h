// The OpenGL ES 1.1 and EGL functions that texgate passes to the driver
// unchanged, as X-macro tables: X(return type, name, (parameters), (arguments)).
//
// TEXGATE_GL_FUNCTIONS: the OpenGL ES 1.1 core, looked up in the GLES library.
// TEXGATE_GL_EXTENSION_FUNCTIONS: OES extensions, looked up through eglGetProcAddress.
// TEXGATE_EGL_FUNCTIONS: EGL, looked up in the EGL library.
// TEXGATE_STUB_FUNCTIONS: names the phone's driver had and Mesa has not; they
// do nothing and return 0. The functions texgate changes (viewport, scissor,
// textures, window surfaces and their configs) are not in these tables.
#pragma once

// One line per function: the tables stay as written.
// clang-format off
#define TEXGATE_GL_FUNCTIONS(X) \
  X(void, glActiveTexture, (GLenum texture), (texture)) \
  X(void, glAlphaFunc, (GLenum func, GLfloat ref), (func, ref)) \
  X(void, glAlphaFuncx, (GLenum func, GLfixed ref), (func, ref)) \
  X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
  X(void, glBufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage), (target, size, data, usage)) \
  X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void *data), (target, offset, size, data)) \
  X(void, glClear, (GLbitfield mask), (mask)) \
  X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  X(void, glClearColorx, (GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha), (red, green, blue, alpha)) \
  X(void, glClearDepthf, (GLfloat d), (d)) \
  X(void, glClearDepthx, (GLfixed depth), (depth)) \
  X(void, glClearStencil, (GLint s), (s)) \
  X(void, glClientActiveTexture, (GLenum texture), (texture)) \
  X(void, glClipPlanef, (GLenum p, const GLfloat *eqn), (p, eqn)) \
  X(void, glClipPlanex, (GLenum plane, const GLfixed *equation), (plane, equation)) \
  X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  X(void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha)) \
  X(void, glColor4x, (GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha), (red, green, blue, alpha)) \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
  X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  X(void, glCompressedTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void *data), (target, level, xoffset, yoffset, width, height, format, imageSize, data)) \
  X(void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalformat, x, y, width, height, border)) \
  X(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height)) \
  X(void, glCullFace, (GLenum mode), (mode)) \
  X(void, glDeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers)) \
  X(void, glDepthFunc, (GLenum func), (func)) \
  X(void, glDepthMask, (GLboolean flag), (flag)) \
  X(void, glDepthRangef, (GLfloat n, GLfloat f), (n, f)) \
  X(void, glDepthRangex, (GLfixed n, GLfixed f), (n, f)) \
  X(void, glDisable, (GLenum cap), (cap)) \
  X(void, glDisableClientState, (GLenum array), (array)) \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void *indices), (mode, count, type, indices)) \
  X(void, glEnable, (GLenum cap), (cap)) \
  X(void, glEnableClientState, (GLenum array), (array)) \
  X(void, glFinish, (), ()) \
  X(void, glFlush, (), ()) \
  X(void, glFogf, (GLenum pname, GLfloat param), (pname, param)) \
  X(void, glFogfv, (GLenum pname, const GLfloat *params), (pname, params)) \
  X(void, glFogx, (GLenum pname, GLfixed param), (pname, param)) \
  X(void, glFogxv, (GLenum pname, const GLfixed *param), (pname, param)) \
  X(void, glFrontFace, (GLenum mode), (mode)) \
  X(void, glFrustumf, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f)) \
  X(void, glFrustumx, (GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f), (l, r, b, t, n, f)) \
  X(void, glGenBuffers, (GLsizei n, GLuint *buffers), (n, buffers)) \
  X(void, glGenTextures, (GLsizei n, GLuint *textures), (n, textures)) \
  X(void, glGetBooleanv, (GLenum pname, GLboolean *data), (pname, data)) \
  X(void, glGetBufferParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  X(void, glGetClipPlanef, (GLenum plane, GLfloat *equation), (plane, equation)) \
  X(void, glGetClipPlanex, (GLenum plane, GLfixed *equation), (plane, equation)) \
  X(GLenum, glGetError, (), ()) \
  X(void, glGetFixedv, (GLenum pname, GLfixed *params), (pname, params)) \
  X(void, glGetFloatv, (GLenum pname, GLfloat *data), (pname, data)) \
  X(void, glGetIntegerv, (GLenum pname, GLint *data), (pname, data)) \
  X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat *params), (light, pname, params)) \
  X(void, glGetLightxv, (GLenum light, GLenum pname, GLfixed *params), (light, pname, params)) \
  X(void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat *params), (face, pname, params)) \
  X(void, glGetMaterialxv, (GLenum face, GLenum pname, GLfixed *params), (face, pname, params)) \
  X(void, glGetPointerv, (GLenum pname, void **params), (pname, params)) \
  X(const GLubyte *, glGetString, (GLenum name), (name)) \
  X(void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params)) \
  X(void, glGetTexEnviv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  X(void, glGetTexEnvxv, (GLenum target, GLenum pname, GLfixed *params), (target, pname, params)) \
  X(void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params)) \
  X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  X(void, glGetTexParameterxv, (GLenum target, GLenum pname, GLfixed *params), (target, pname, params)) \
  X(void, glHint, (GLenum target, GLenum mode), (target, mode)) \
  X(GLboolean, glIsBuffer, (GLuint buffer), (buffer)) \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap)) \
  X(GLboolean, glIsTexture, (GLuint texture), (texture)) \
  X(void, glLightModelf, (GLenum pname, GLfloat param), (pname, param)) \
  X(void, glLightModelfv, (GLenum pname, const GLfloat *params), (pname, params)) \
  X(void, glLightModelx, (GLenum pname, GLfixed param), (pname, param)) \
  X(void, glLightModelxv, (GLenum pname, const GLfixed *param), (pname, param)) \
  X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param)) \
  X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat *params), (light, pname, params)) \
  X(void, glLightx, (GLenum light, GLenum pname, GLfixed param), (light, pname, param)) \
  X(void, glLightxv, (GLenum light, GLenum pname, const GLfixed *params), (light, pname, params)) \
  X(void, glLineWidth, (GLfloat width), (width)) \
  X(void, glLineWidthx, (GLfixed width), (width)) \
  X(void, glLoadIdentity, (), ()) \
  X(void, glLoadMatrixf, (const GLfloat *m), (m)) \
  X(void, glLoadMatrixx, (const GLfixed *m), (m)) \
  X(void, glLogicOp, (GLenum opcode), (opcode)) \
  X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param)) \
  X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat *params), (face, pname, params)) \
  X(void, glMaterialx, (GLenum face, GLenum pname, GLfixed param), (face, pname, param)) \
  X(void, glMaterialxv, (GLenum face, GLenum pname, const GLfixed *param), (face, pname, param)) \
  X(void, glMatrixMode, (GLenum mode), (mode)) \
  X(void, glMultMatrixf, (const GLfloat *m), (m)) \
  X(void, glMultMatrixx, (const GLfixed *m), (m)) \
  X(void, glMultiTexCoord4f, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q)) \
  X(void, glMultiTexCoord4x, (GLenum texture, GLfixed s, GLfixed t, GLfixed r, GLfixed q), (texture, s, t, r, q)) \
  X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz)) \
  X(void, glNormal3x, (GLfixed nx, GLfixed ny, GLfixed nz), (nx, ny, nz)) \
  X(void, glNormalPointer, (GLenum type, GLsizei stride, const void *pointer), (type, stride, pointer)) \
  X(void, glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f)) \
  X(void, glOrthox, (GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f), (l, r, b, t, n, f)) \
  X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param)) \
  X(void, glPointParameterf, (GLenum pname, GLfloat param), (pname, param)) \
  X(void, glPointParameterfv, (GLenum pname, const GLfloat *params), (pname, params)) \
  X(void, glPointParameterx, (GLenum pname, GLfixed param), (pname, param)) \
  X(void, glPointParameterxv, (GLenum pname, const GLfixed *params), (pname, params)) \
  X(void, glPointSize, (GLfloat size), (size)) \
  X(void, glPointSizePointerOES, (GLenum type, GLsizei stride, const void *pointer), (type, stride, pointer)) \
  X(void, glPointSizex, (GLfixed size), (size)) \
  X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units)) \
  X(void, glPolygonOffsetx, (GLfixed factor, GLfixed units), (factor, units)) \
  X(void, glPopMatrix, (), ()) \
  X(void, glPushMatrix, (), ()) \
  X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), (x, y, width, height, format, type, pixels)) \
  X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z)) \
  X(void, glRotatex, (GLfixed angle, GLfixed x, GLfixed y, GLfixed z), (angle, x, y, z)) \
  X(void, glSampleCoverage, (GLfloat value, GLboolean invert), (value, invert)) \
  X(void, glSampleCoveragex, (GLclampx value, GLboolean invert), (value, invert)) \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
  X(void, glScalex, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
  X(void, glShadeModel, (GLenum mode), (mode)) \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask)) \
  X(void, glStencilMask, (GLuint mask), (mask)) \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass)) \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
  X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params)) \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
  X(void, glTexEnviv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params)) \
  X(void, glTexEnvx, (GLenum target, GLenum pname, GLfixed param), (target, pname, param)) \
  X(void, glTexEnvxv, (GLenum target, GLenum pname, const GLfixed *params), (target, pname, params)) \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
  X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params)) \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
  X(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params)) \
  X(void, glTexParameterxv, (GLenum target, GLenum pname, const GLfixed *params), (target, pname, params)) \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
  X(void, glTranslatex, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer))

// Expanded with TEXGATE_FORWARD_GL_EXTENSION, each row becomes one exported function. The
// glGenerateMipmapOES row defines void glGenerateMipmapOES(GLenum target), which finds the
// driver's function on its first call and passes (target) to it. The inner parentheses keep a
// whole parameter or argument list together as one macro argument; both lists must agree in order.
// Each name also needs a prototype, because the forwarder takes its pointer type from decltype,
// hence GL_GLEXT_PROTOTYPES before the GL headers. Without a driver function,
// glCheckFramebufferStatusOES returns 0, which is not GL_FRAMEBUFFER_COMPLETE_OES, so a caller
// sees an unusable framebuffer.
#define TEXGATE_GL_EXTENSION_FUNCTIONS(X) \
  X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
  X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
  X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target)) \
  X(void, glCurrentPaletteMatrixOES, (GLuint matrixpaletteindex), (matrixpaletteindex)) \
  X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint *framebuffers), (n, framebuffers)) \
  X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint *renderbuffers), (n, renderbuffers)) \
  X(void, glDrawTexfOES, (GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height), (x, y, z, width, height)) \
  X(void, glDrawTexfvOES, (const GLfloat *coords), (coords)) \
  X(void, glDrawTexiOES, (GLint x, GLint y, GLint z, GLint width, GLint height), (x, y, z, width, height)) \
  X(void, glDrawTexivOES, (const GLint *coords), (coords)) \
  X(void, glDrawTexsOES, (GLshort x, GLshort y, GLshort z, GLshort width, GLshort height), (x, y, z, width, height)) \
  X(void, glDrawTexsvOES, (const GLshort *coords), (coords)) \
  X(void, glDrawTexxOES, (GLfixed x, GLfixed y, GLfixed z, GLfixed width, GLfixed height), (x, y, z, width, height)) \
  X(void, glDrawTexxvOES, (const GLfixed *coords), (coords)) \
  X(void, glFramebufferRenderbufferOES, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
  X(void, glFramebufferTexture2DOES, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
  X(void, glGenFramebuffersOES, (GLsizei n, GLuint *framebuffers), (n, framebuffers)) \
  X(void, glGenRenderbuffersOES, (GLsizei n, GLuint *renderbuffers), (n, renderbuffers)) \
  X(void, glGenerateMipmapOES, (GLenum target), (target)) \
  X(void, glLoadPaletteFromModelViewMatrixOES, (), ()) \
  X(void, glMatrixIndexPointerOES, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
  X(void, glWeightPointerOES, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer))

// A missing driver function makes its forwarder return 0, which reads as failure in EGL's own
// terms: EGL_FALSE, EGL_NO_CONTEXT, EGL_NO_SURFACE or a null pointer. From eglGetError, 0 is not
// EGL_SUCCESS, which is 0x3000. An EGL library older than 1.5 may lack names such as
// eglCreateSync, and only those calls then fail. eglChooseConfig and eglCreateWindowSurface must
// stay out, since gl_exports.cpp defines them by hand and a row here would define them twice.
// eglCreatePbufferSurface is listed although eglCreateWindowSurface also uses it, because direct
// calls to it need no change.
#define TEXGATE_EGL_FUNCTIONS(X) \
  X(EGLBoolean, eglBindAPI, (EGLenum api), (api)) \
  X(EGLBoolean, eglBindTexImage, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
  X(EGLint, eglClientWaitSync, (EGLDisplay dpy, EGLSync sync, EGLint flags, EGLTime timeout), (dpy, sync, flags, timeout)) \
  X(EGLBoolean, eglCopyBuffers, (EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType target), (dpy, surface, target)) \
  X(EGLContext, eglCreateContext, (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint *attrib_list), (dpy, config, share_context, attrib_list)) \
  X(EGLImage, eglCreateImage, (EGLDisplay dpy, EGLContext ctx, EGLenum target, EGLClientBuffer buffer, const EGLAttrib *attrib_list), (dpy, ctx, target, buffer, attrib_list)) \
  X(EGLSurface, eglCreatePbufferFromClientBuffer, (EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config, const EGLint *attrib_list), (dpy, buftype, buffer, config, attrib_list)) \
  X(EGLSurface, eglCreatePbufferSurface, (EGLDisplay dpy, EGLConfig config, const EGLint *attrib_list), (dpy, config, attrib_list)) \
  X(EGLSurface, eglCreatePixmapSurface, (EGLDisplay dpy, EGLConfig config, EGLNativePixmapType pixmap, const EGLint *attrib_list), (dpy, config, pixmap, attrib_list)) \
  X(EGLSurface, eglCreatePlatformPixmapSurface, (EGLDisplay dpy, EGLConfig config, void *native_pixmap, const EGLAttrib *attrib_list), (dpy, config, native_pixmap, attrib_list)) \
  X(EGLSurface, eglCreatePlatformWindowSurface, (EGLDisplay dpy, EGLConfig config, void *native_window, const EGLAttrib *attrib_list), (dpy, config, native_window, attrib_list)) \
  X(EGLSync, eglCreateSync, (EGLDisplay dpy, EGLenum type, const EGLAttrib *attrib_list), (dpy, type, attrib_list)) \
  X(EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx)) \
  X(EGLBoolean, eglDestroyImage, (EGLDisplay dpy, EGLImage image), (dpy, image)) \
  X(EGLBoolean, eglDestroySurface, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  X(EGLBoolean, eglDestroySync, (EGLDisplay dpy, EGLSync sync), (dpy, sync)) \
  X(EGLBoolean, eglGetConfigAttrib, (EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint *value), (dpy, config, attribute, value)) \
  X(EGLBoolean, eglGetConfigs, (EGLDisplay dpy, EGLConfig *configs, EGLint config_size, EGLint *num_config), (dpy, configs, config_size, num_config)) \
  X(EGLContext, eglGetCurrentContext, (), ()) \
  X(EGLDisplay, eglGetCurrentDisplay, (), ()) \
  X(EGLSurface, eglGetCurrentSurface, (EGLint readdraw), (readdraw)) \
  X(EGLDisplay, eglGetDisplay, (EGLNativeDisplayType display_id), (display_id)) \
  X(EGLint, eglGetError, (), ()) \
  X(EGLDisplay, eglGetPlatformDisplay, (EGLenum platform, void *native_display, const EGLAttrib *attrib_list), (platform, native_display, attrib_list)) \
  X(__eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char *procname), (procname)) \
  X(EGLBoolean, eglGetSyncAttrib, (EGLDisplay dpy, EGLSync sync, EGLint attribute, EGLAttrib *value), (dpy, sync, attribute, value)) \
  X(EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint *major, EGLint *minor), (dpy, major, minor)) \
  X(EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx), (dpy, draw, read, ctx)) \
  X(EGLenum, eglQueryAPI, (), ()) \
  X(EGLBoolean, eglQueryContext, (EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint *value), (dpy, ctx, attribute, value)) \
  X(const char *, eglQueryString, (EGLDisplay dpy, EGLint name), (dpy, name)) \
  X(EGLBoolean, eglQuerySurface, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint *value), (dpy, surface, attribute, value)) \
  X(EGLBoolean, eglReleaseTexImage, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
  X(EGLBoolean, eglReleaseThread, (), ()) \
  X(EGLBoolean, eglSurfaceAttrib, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value), (dpy, surface, attribute, value)) \
  X(EGLBoolean, eglSwapBuffers, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  X(EGLBoolean, eglSwapInterval, (EGLDisplay dpy, EGLint interval), (dpy, interval)) \
  X(EGLBoolean, eglTerminate, (EGLDisplay dpy), (dpy)) \
  X(EGLBoolean, eglWaitClient, (), ()) \
  X(EGLBoolean, eglWaitGL, (), ()) \
  X(EGLBoolean, eglWaitNative, (EGLint engine), (engine)) \
  X(EGLBoolean, eglWaitSync, (EGLDisplay dpy, EGLSync sync, EGLint flags), (dpy, sync, flags))

// These rows carry a name alone, as there is nothing to look up or pass on. X(glTexGeni) becomes
// an exported std::intptr_t glTexGeni() that returns 0, and C linkage keeps the symbol name
// exactly as written, so a program that links against it still resolves it. The return type is as
// wide as a pointer, so a caller expecting a handle or an address reads null. No prototype is
// needed, unlike in the other tables; a name that the GL or EGL headers declare with another
// signature would clash. Comments cannot go between the rows with two slashes, because the
// backslash would carry the comment on into the next row.
#define TEXGATE_STUB_FUNCTIONS(X) \
  X(_eglGetDisplay) \
  X(_wglChoosePixelFormat) \
  X(_wglCreateContext) \
  X(_wglDeleteContext) \
  X(_wglDescribePixelFormat) \
  X(_wglGetPixelFormat) \
  X(_wglGetProcAddress) \
  X(_wglSetPixelFormat) \
  X(_wglSwapBuffers) \
  X(eglInitializeD3DM) \
  X(eglMapWindowSurface) \
  X(eglPrivateEntrypoint0ATI) \
  X(eglPrivateEntrypoint1ATI) \
  X(glBindBufferARB) \
  X(glBlendEquationEXT) \
  X(glBlendEquationSeparateEXT) \
  X(glBlendFuncSeparateEXT) \
  X(glBufferDataARB) \
  X(glBufferDataATI) \
  X(glBufferSubDataARB) \
  X(glCheckVertexShaderInputColorATI) \
  X(glCheckVertexShaderInputFieldATI) \
  X(glCheckVertexShaderOutputColorATI) \
  X(glCheckVertexShaderOutputFieldATI) \
  X(glCheckVertexShaderSetupValidATI) \
  X(glD3DMLightRange) \
  X(glD3DMSpecularEnable) \
  X(glDeleteBuffersARB) \
  X(glDrawVertexBufferObjectATI) \
  X(glExecuteVertexShaderUcodeATI) \
  X(glFramebufferTexture3DOES) \
  X(glGenBuffersARB) \
  X(glGetRenderBufferPointerATI) \
  X(glInitShaderStateD3DM) \
  X(glLoadVertexShaderState1fATI) \
  X(glLoadVertexShaderState4fvATI) \
  X(glLoadVertexShaderUcodeATI) \
  X(glMeshListATI) \
  X(glPrivateEntrypoint0ATI) \
  X(glPrivateEntrypoint1ATI) \
  X(glPrivateEntrypoint2ATI) \
  X(glPrivateEntrypoint3ATI) \
  X(glPrivateEntrypoint4ATI) \
  X(glPrivateEntrypoint5ATI) \
  X(glPrivateEntrypoint6ATI) \
  X(glPrivateEntrypoint7ATI) \
  X(glPrivateEntrypoint8ATI) \
  X(glReadVertexShaderOutputATI) \
  X(glSecondaryColorPointerExt) \
  X(glSetAPIMode) \
  X(glSetAmbientMaterialSource) \
  X(glSetCurrentBinsATI) \
  X(glSetDiffuseMaterialSource) \
  X(glSetRenderStateColorVertex) \
  X(glSetRenderStateLocalViewer) \
  X(glSetSpecularMaterialSource) \
  X(glSetVertexShaderGuardbandATI) \
  X(glSetVertexShaderInputFormatATI) \
  X(glSetVertexShaderOutputFormatATI) \
  X(glTexGeni)
// clang-format on
