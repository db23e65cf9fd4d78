#!/usr/bin/env python3
"""ctest entry: run_e2e.py prepare | SCENARIO (a test class of scenarios.py,
access_scenarios.py or stats_scenarios.py).

"prepare" makes the template prefix the scenarios clone. Each scenario runs
with its own prefix, servers and shell stand-in, on the display in $DISPLAY."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402


def main(argv):
    if argv[1] == "prepare":
        path = session.template_dir()
        if os.path.exists(path):
            import shutil
            shutil.rmtree(path)
        session.ensure_template()
        return 0
    import access_scenarios
    import scenarios
    import stats_scenarios
    import upgrade_scenarios
    module = next((m for m in (access_scenarios, stats_scenarios, upgrade_scenarios)
                   if hasattr(m, argv[1])),
                  scenarios)
    suite = unittest.defaultTestLoader.loadTestsFromName(argv[1], module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
