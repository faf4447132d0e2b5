#pragma once
// Shader compilation shared by the OpenGL picture paths: compile and link failures are logged
// with the info log and give 0, so the caller can fall back instead of ending the process.

#include <string>
#include <utility>
#include <vector>

class QOpenGLFunctions_4_3_Core;

// Current context's 4.3 core functions, or none when the context is older or not core.
QOpenGLFunctions_4_3_Core* glFunctions43();

struct ShaderStage {
    unsigned type;  // GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER
    const char* source;
};

// Builds and links a program; `fragOutputs` are bound to colour outputs (name, index) before
// linking. 0 on failure (logged).
unsigned buildProgram(QOpenGLFunctions_4_3_Core* gl, const std::vector<ShaderStage>& stages,
                      const std::vector<std::pair<const char*, unsigned>>& fragOutputs = {});
