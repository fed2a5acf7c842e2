#include "host/api/ui.h"

namespace host {

// Out of line, so the handler base classes have one home for their type information across modules.
CommandCreatedEventHandler::~CommandCreatedEventHandler() = default;
CommandEventHandler::~CommandEventHandler() = default;
InputChangedEventHandler::~InputChangedEventHandler() = default;

}  // namespace host
