// Session settings page: each strategy's own options are shown, and required, only
// while that strategy is chosen; saving the form keeps its fields as JSON.

function toggleBrennOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var brennOptions = document.getElementById('brenn_container');
    var tessaryPickInput = document.getElementById('tessaryRun_center_input');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Brenn') {
            brennOptions.classList.remove('hidden');
            tessaryPickInput.setAttribute('required', 'required');
        } else {
            brennOptions.classList.add('hidden');
            tessaryPickInput.removeAttribute('required');
            tessaryPickInput.value = "";
        }
    });
}

function saveFormData(event) {
    event.preventDefault();
    var formData = {};
    new FormData(event.target).forEach(function(value, key) {
        formData[key] = value;
    });
    var saved = JSON.stringify(formData);
    document.getElementById('saved_form_data').textContent = saved;
}

toggleBrennOptions();
document.getElementById('strategy_form').addEventListener('submit', saveFormData);
