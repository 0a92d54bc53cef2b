"""The README's Python example runs as written: in an interpreter of its own, its event loop left after a moment,
then what it built is looked at: the host owns the model (deleting the viewer leaves it), the box and the gizmo
are shown, the gizmo's handlers move and turn the box, and the sketch view shows the circle its manager held."""

import json
import os
import re
import subprocess
import sys

README = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "README.md")

# Runs the example unchanged; only QApplication.exec is wrapped so that the loop ends by itself.
HARNESS = r"""
import json, sys
from PyQt6 import sip
from PyQt6.QtCore import QTimer
from PyQt6.QtWidgets import QApplication

run_loop = QApplication.exec
def exec_for_a_moment():
    QTimer.singleShot(300, QApplication.instance().quit)
    return run_loop()
QApplication.exec = staticmethod(exec_for_a_moment)

example = {"__name__": "__main__"}
exec(compile(open(sys.argv[1], encoding="utf-8").read(), "README example", "exec"), example)
viewer, model, sketch, drawing = (example[name] for name in ("viewer", "model", "sketch", "drawing"))
(box,) = model.shape_ids()
found = {"model_parent": model.parent() is not None, "shapes_shown": viewer.get_shape_count(),
         "gizmo_on": viewer.get_shape_gizmo_id(), "centre": model.get_center(box)}
example["moved"](box, 1.0, 2.0, 3.0)
found["moved_centre"] = model.get_center(box)
found["gizmo_after_move"] = viewer._gizmo.origin
example["turned"](box, 0.0, 0.0, 90.0)
found["angles"] = model.get_placement(box)[1]
found["centre_after_turn"] = model.get_center(box)
(circle,) = drawing.shape_ids()
found["circle_shown"] = sketch._view_service.get_shape_info(circle) is not None
sip.delete(viewer)
found["model_after_viewer"] = not sip.isdeleted(model) and model.shape_ids() == [box]
print(json.dumps(found))
"""


def readme_python_example():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Python\n"):]
    section = section[:section.find("\n## ", 1)] if "\n## " in section[1:] else section
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    (example,) = [block for block in blocks if "app.exec()" in block]
    return example


def test_the_readme_example_runs_as_written(tmp_path):
    script = tmp_path / "example.py"
    script.write_text(readme_python_example(), encoding="utf-8")
    result = subprocess.run([sys.executable, "-c", HARNESS, str(script)], capture_output=True, text=True,
                            timeout=120, env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    found = json.loads(result.stdout.strip().splitlines()[-1])

    assert found["model_parent"] is False, "the model belongs to the host, not to the viewer"
    assert found["model_after_viewer"] is True, "deleting the viewer leaves the host's model"
    assert found["shapes_shown"] == 1 and found["gizmo_on"] is not None
    assert found["centre"] == [5.0, 10.0, 15.0], "the 10 x 20 x 30 box, its centre where the gizmo stands"
    assert found["moved_centre"] == [1.0, 2.0, 3.0] and found["gizmo_after_move"] == [1.0, 2.0, 3.0]
    assert found["angles"] == [0.0, 0.0, 90.0] and found["centre_after_turn"] == [1.0, 2.0, 3.0]
    assert found["circle_shown"] is True, "replay showed the sketch the manager held"
