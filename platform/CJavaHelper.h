#pragma once
// Calls of static methods of one host class, one operation per argument shape. A method that does not
// resolve is skipped and the call gives its shape's default.

#include <string>

#include "guilib/Classes/gui/CSingleton.h"

class CJavaHelper {
  public:
    /// The host class every call goes to (empty until the platform delegate sets it).
    const std::string& getClassPath() const { return m_classPath; }
    void setClassPath(const std::string& classPath) { m_classPath = classPath; }

    /// Calls `name` "()V".
    void callStaticVoidVoidFunction(const char* name);
    /// Calls `name` "()F"; 0 when the method does not resolve.
    float callStaticFloatVoidFunction(const char* name);
    /// Calls `name` "(Z)V".
    void callStaticVoidBoolFunction(const char* name, bool value);
    /// Calls `name` "(Ljava/lang/String;)V" with UTF-8 text (null is passed as the empty string).
    void callStaticVoidStringFunction(const char* name, const char* text);

  private:
    friend class CSingleton<CJavaHelper>;
    CJavaHelper() = default;

    std::string m_classPath;
};
