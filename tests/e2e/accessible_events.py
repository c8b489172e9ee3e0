"""Prints, as JSON lines, the name changes of one application's status lines, as a screen
reader hears of them through AT-SPI: {"t": monotonic time, "name": ..., "showing": ...}.

    accessible_events.py APPLICATION_NAME

Prints "ready" once it listens. Run as a process of its own, ended by a signal.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def main():
    Atspi.init()
    application = sys.argv[1]

    def changed(event):
        source = event.source
        try:
            if source.get_role() != Atspi.Role.STATUS_BAR:
                return
            if source.get_application().get_name() != application:
                return
            states = source.get_state_set()
            print(json.dumps({"t": time.monotonic(), "name": source.get_name(),
                              "showing": states.contains(Atspi.StateType.SHOWING)}), flush=True)
        except Exception:  # the object went meanwhile
            pass

    listener = Atspi.EventListener.new(changed)
    listener.register("object:property-change:accessible-name")
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    sys.exit(main())
