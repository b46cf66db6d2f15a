# Shared precompiled headers for the targets built on Qt Widgets, whose files spend most of their
# compile time in the same Qt headers: the standard, Qt and test framework headers that most of them
# include are parsed once per build instead of once per file. Each header belongs to a small object
# library of its own, and the targets that use it compile with the same options (-fPIC among them)
# and add only definitions that the header does not look at; g++'s -Winvalid-pch would say
# otherwise. Each file still includes what it uses: configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that it compiles on its own.
set(XDSLTM_STD_PCH <algorithm> <chrono> <cstdint> <filesystem> <functional> <memory> <optional>
                   <string> <string_view> <thread> <vector>)
set(XDSLTM_QT_PCH <QApplication> <QLabel> <QLineEdit> <QMessageBox> <QPainter> <QPushButton>
                  <QString> <QTableWidget> <QTimer> <QWidget>)
set(XDSLTM_GTEST_PCH <gmock/gmock.h> <gtest/gtest.h>)

# xdsltm_add_pch(NAME LIBRARIES... HEADERS HEADER...): a header precompiled with the usage
# requirements of LIBRARIES.
function(xdsltm_add_pch name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/${name}.cpp
       CONTENT "// The translation unit that ${name} is compiled with.\n")
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# The libraries built on Qt Widgets.
if(TARGET Qt6::Widgets)
  xdsltm_add_pch(xdsltm_widgets_pch Qt6::Widgets HEADERS ${XDSLTM_STD_PCH} ${XDSLTM_QT_PCH})
endif()
function(xdsltm_widgets_pch target)
  target_precompile_headers(${target} REUSE_FROM xdsltm_widgets_pch)
endfunction()

# The test programs with Qt Widgets (tests/CMakeLists.txt makes their header).
function(xdsltm_widgets_test_pch target)
  target_precompile_headers(${target} REUSE_FROM xdsltm_widgets_test_pch)
endfunction()
