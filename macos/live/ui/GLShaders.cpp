/*
 * Fetches the OpenGL 4.3 core functions of the current context and builds shader programs with
 * them. A caller gets the table from glFunctions43() and hands it to buildProgram(), which
 * compiles and attaches each stage, binds the outputs and links. The context must be current for
 * both calls. A null table gives program 0, so one check at the end covers both steps.
 */
#include "macos/live/ui/GLShaders.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QtDebug>

QOpenGLFunctions_4_3_Core* glFunctions43() {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx || ctx->isOpenGLES())
        return nullptr;
    const QSurfaceFormat fmt = ctx->format();
    // Compares major, then minor: 4.2 and 3.3 are refused, 4.3 and 4.6 pass.
    if (fmt.version() < qMakePair(4, 3))
        return nullptr;
    auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(ctx);
    if (f && !f->initializeOpenGLFunctions())
        return nullptr;
    return f;
}

namespace {
std::string infoLog(QOpenGLFunctions_4_3_Core* gl, unsigned object, bool program) {
    GLint length = 0;
    if (program)
        gl->glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl->glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminator and is 0 when there is no log; one byte at least
    // keeps the buffer usable and printable through c_str().
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (program)
        gl->glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        gl->glGetShaderInfoLog(object, length, nullptr, log.data());
    return log;
}
}  // namespace

unsigned buildProgram(QOpenGLFunctions_4_3_Core* gl, const std::vector<ShaderStage>& stages,
                      const std::vector<std::pair<const char*, unsigned>>& fragOutputs) {
    if (!gl)
        return 0;
    const GLuint program = gl->glCreateProgram();
    for (const ShaderStage& stage : stages) {
        const GLuint shader = gl->glCreateShader(stage.type);
        gl->glShaderSource(shader, 1, &stage.source, nullptr);
        gl->glCompileShader(shader);
        GLint ok = GL_FALSE;
        gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            qWarning("Shader compile log:%s", infoLog(gl, shader, false).c_str());
            gl->glDeleteShader(shader);
            // Stages attached earlier were already marked for deletion, so they go with the
            // program.
            gl->glDeleteProgram(program);
            return 0;
        }
        gl->glAttachShader(program, shader);
        gl->glDeleteShader(shader);  // freed with the program
    }
    // A binding takes effect at the next link, so this must come before glLinkProgram.
    for (const auto& [name, index] : fragOutputs)
        gl->glBindFragDataLocation(program, index, name);
    gl->glLinkProgram(program);
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        qWarning("Shader program failed to link");
        qWarning("Link Error: %s", infoLog(gl, program, true).c_str());
        gl->glDeleteProgram(program);
        return 0;
    }
    return program;
}
