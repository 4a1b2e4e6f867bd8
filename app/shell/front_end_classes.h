// Every serializable class of the application, registered with the front-end object builder
// (app/core/front_end_object_builder.h) in one explicit list, as the engine lists its own:
// the records of app/records/ here, each area's classes as the area lands. Called once at
// start-up, before the engine client reads its first object; again is harmless.
#ifndef APP_SHELL_FRONT_END_CLASSES_H
#define APP_SHELL_FRONT_END_CLASSES_H

namespace vaulder_app {

void RegisterFrontEndClasses();

}  // namespace vaulder_app

#endif  // APP_SHELL_FRONT_END_CLASSES_H
